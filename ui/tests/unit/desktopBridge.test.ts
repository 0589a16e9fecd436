import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { shellBridge, isDesktop } from '../../src/bridge'
import { installDropRelay } from '../../src/bridge/dropRelay'
import { flush, installFakeIpc } from './mountApp'

afterEach(() => {
  delete window.__KESTROVA_IPC__
})

describe('desktop bridge', () => {
  it('is chosen at the moment of each call', async () => {
    expect(isDesktop()).toBe(false)
    expect(await shellBridge.pickDir()).toBe('（预览模式）输出目录')
    installFakeIpc({ dialog_open: ['/chosen'] })
    expect(isDesktop()).toBe(true)
    expect(await shellBridge.pickDir()).toBe('/chosen')
  })

  it.each([
    [['/a.pdf', '/b.pdf'], ['/a.pdf', '/b.pdf'], '/a.pdf'],
    ['/only.pdf', ['/only.pdf'], '/only.pdf'],
    [null, [], ''],
    [[], [], ''],
  ])('dialog answer %j gives files %j and folder %j', async (answer, files, dir) => {
    const shell = installFakeIpc({ dialog_open: answer })
    const filters = [{ name: 'PDF 转 Word', extensions: ['pdf'] }]
    expect(await shellBridge.pickFiles({ multiple: true, filters })).toEqual(files)
    expect(shell.invoke).toHaveBeenLastCalledWith('dialog_open', { multiple: true, directory: false, filters })
    expect(await shellBridge.pickDir()).toBe(dir)
    expect(shell.invoke).toHaveBeenLastCalledWith('dialog_open', { multiple: false, directory: true })
  })

  it('sends the request as req and the path as path, and passes failures on', async () => {
    const shell = installFakeIpc({
      cmd_convert: { outputs: ['/o/a.docx'], log: 'done' },
      cmd_open_item: new Error('no handler'),
    })
    const req = { feature: 'pdf2word', input: ['/a.pdf'], outputDir: '/o' }
    expect(await shellBridge.convert(req)).toEqual({ outputs: ['/o/a.docx'], log: 'done' })
    expect(shell.invoke).toHaveBeenCalledWith('cmd_convert', { req })
    await expect(shellBridge.openOutput('/o')).rejects.toThrow('no handler')
    expect(shell.invoke).toHaveBeenCalledWith('cmd_open_item', { path: '/o' })
  })

  it('accepts progress payloads as objects, JSON text or wrapped', async () => {
    const shell = installFakeIpc()
    const seen = vi.fn()
    const stop = await shellBridge.onProgress(seen)
    const event = { taskId: 'pdf2word', progress: 5, status: 'running', message: 'extracting PDF text...' }
    shell.fire('convert-progress', event)
    shell.fire('convert-progress', JSON.stringify(event))
    shell.fire('convert-progress', { event: 'convert-progress', payload: JSON.stringify(event) })
    expect(seen.mock.calls).toEqual([[event], [event], [event]])
    stop()
    shell.fire('convert-progress', event)
    expect(seen).toHaveBeenCalledTimes(3)
  })
})

describe('drop relay', () => {
  it('turns shell drops into kestrova:drop and nothing else, until stopped', async () => {
    const shell = installFakeIpc()
    const got: unknown[] = []
    const onDrop = (e: Event) => got.push((e as CustomEvent).detail)
    window.addEventListener('kestrova:drop', onDrop)
    const Root = defineComponent({
      setup() {
        let stop = () => {}
        return { stop: (s: () => void) => (stop = s), unmountStop: () => stop() }
      },
      mounted() {
        ;(this as unknown as { stop: (s: () => void) => void }).stop(installDropRelay())
      },
      beforeUnmount() {
        ;(this as unknown as { unmountStop: () => void }).unmountStop()
      },
      render: () => h('div'),
    })
    const w = mount(Root)
    await flush()
    const payload = { paths: ['/x/a.pdf', '/x/b.pdf'], position: { x: 3, y: 4 } }
    shell.fire('kestrova://drag-drop', payload)
    shell.fire('kestrova://drag-drop', JSON.stringify({ paths: ['/y.pdf'], position: { x: 0, y: 0 } }))
    shell.fire('kestrova://drag-over', payload)
    expect(got).toEqual([['/x/a.pdf', '/x/b.pdf'], ['/y.pdf']])
    expect(shell.listenerCount('kestrova://drag-enter') + shell.listenerCount('kestrova://drag-over')).toBe(0)
    w.unmount()
    expect(shell.listenerCount('kestrova://drag-drop')).toBe(0)
    shell.fire('kestrova://drag-drop', payload)
    expect(got).toHaveLength(2)
    window.removeEventListener('kestrova:drop', onDrop)
  })

  it('subscribes nothing in preview mode', () => {
    const stop = installDropRelay()
    expect(() => stop()).not.toThrow()
  })
})
