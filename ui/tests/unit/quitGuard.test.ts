import { describe, expect, it, vi } from 'vitest'
import { createQuitGuard } from '../../src/composables/quitGuard'
import type { PanelController } from '../../src/composables/panelController'

// Controllers reduced to what closing looks at: whether they run, and cancel.
function runs(count: number, stopsAfterMs: number | null) {
  const list = Array.from({ length: count }, () => {
    const run = {
      state: { running: true },
      cancel: vi.fn(async () => {
        if (stopsAfterMs !== null) setTimeout(() => (run.state.running = false), stopsAfterMs)
      }),
    }
    return run
  })
  return {
    list,
    running: () => list.filter((r) => r.state.running) as unknown as PanelController[],
  }
}

describe('closing the window', () => {
  it('closes at once when nothing runs', async () => {
    const close = vi.fn(async () => {})
    const guard = createQuitGuard({ running: () => [], close })
    await guard.requestClose()
    expect(guard.asking.value).toBe(false)
    expect(close).toHaveBeenCalledWith(false)
  })

  it('asks during a run; no keeps it running and the window open', async () => {
    const close = vi.fn(async () => {})
    const { list, running } = runs(1, 10)
    const guard = createQuitGuard({ running, close })
    await guard.requestClose()
    expect(guard.asking.value).toBe(true)
    guard.keepRunning()
    expect(guard.asking.value).toBe(false)
    expect(list[0].cancel).not.toHaveBeenCalled()
    expect(close).not.toHaveBeenCalled()
  })

  it.each([
    ['stop soon', 30, 30],
    ['never stop', null, 200],
  ])(
    'yes cancels every run and closes with force once they %s',
    async (_name, stopsAfterMs, atLeastMs) => {
      const close = vi.fn(async () => {})
      const { list, running } = runs(2, stopsAfterMs)
      const guard = createQuitGuard({ running, close, waitMs: 200 })
      await guard.requestClose()
      const t0 = Date.now()
      await guard.confirmQuit()
      expect(Date.now() - t0).toBeGreaterThanOrEqual(atLeastMs - 5)
      expect(Date.now() - t0).toBeLessThan(1000)
      for (const r of list) expect(r.cancel).toHaveBeenCalledOnce()
      expect(close).toHaveBeenCalledWith(true)
    },
  )
})
