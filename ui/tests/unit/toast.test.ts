import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { DEFAULT_TOAST_MS, toast, toastState } from '../../src/composables/toast'

describe('toast', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.runOnlyPendingTimers()
    vi.useRealTimers()
  })

  it('keeps its state on the global object for every copy of the module', () => {
    expect(globalThis.__KORVI_TOAST_STATE__).toBe(toastState)
  })

  it('stays long enough to be read, then hides', () => {
    expect(DEFAULT_TOAST_MS).toBeGreaterThanOrEqual(4000)
    toast('hello')
    expect(toastState).toMatchObject({ message: 'hello', visible: true })
    vi.advanceTimersByTime(DEFAULT_TOAST_MS - 1)
    expect(toastState.visible).toBe(true)
    vi.advanceTimersByTime(1)
    expect(toastState.visible).toBe(false)
  })

  it('lets a second toast replace the first and stay its own full time', () => {
    toast('first')
    vi.advanceTimersByTime(1000)
    toast('second')
    expect(toastState.message).toBe('second')
    vi.advanceTimersByTime(DEFAULT_TOAST_MS - 900) // the first toast's timer would have fired here
    expect(toastState.visible).toBe(true)
    vi.advanceTimersByTime(899)
    expect(toastState.visible).toBe(true)
    vi.advanceTimersByTime(1)
    expect(toastState.visible).toBe(false)
    expect(vi.getTimerCount()).toBe(0)
  })

  it('honours a given duration', () => {
    toast('quick', 500)
    vi.advanceTimersByTime(500)
    expect(toastState.visible).toBe(false)
  })
})
