import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { appVersion, shellBridge, isDesktop } from '../../src/bridge'
import { installDropRelay } from '../../src/bridge/dropRelay'
import { APP_VERSION } from '../../src/config'
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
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
    await expect(shellBridge.openOutput('/o')).rejects.toBe('no handler')
    expect(shell.invoke).toHaveBeenCalledWith('cmd_open_item', { path: '/o' })
  })

  it('hands on exactly the payload of each progress event, parsed once', async () => {
    const shell = installFakeIpc()
    const seen = vi.fn()
    const stop = await shellBridge.onProgress(seen)
    const event = { taskId: 'pdf2word', progress: 5, status: 'running', message: '{"taskId":"x"}' }
    shell.fire('convert-progress', event)
    // Text is a payload of the wrong shape, not JSON to be parsed again.
    shell.fire('convert-progress', JSON.stringify(event))
    expect(seen.mock.calls).toEqual([[event]])
    stop()
    shell.fire('convert-progress', event)
    expect(seen).toHaveBeenCalledTimes(1)
  })

  it('builds in the project version of CMakeLists.txt', () => {
    const cmake = readFileSync(resolve(process.cwd(), '../CMakeLists.txt'), 'utf8')
    expect(cmake).toContain(`project(Kestrova VERSION ${APP_VERSION} `)
  })

  it.each(['1.0', '2', '1.0.1'])('reports the version %j as the same text', async (version) => {
    installFakeIpc({ app_version: version })
    expect(await appVersion()).toBe(version)
  })

  it('answers a conversion with the result as the shell sent it', async () => {
    const result = { outputs: ['/o/"a".docx'], log: '{"outputs":[]}' }
    installFakeIpc({ cmd_convert: result })
    expect(await shellBridge.convert({ feature: 'pdf2word', input: [], outputDir: '/o' })).toEqual(result)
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
    shell.fire('kestrova://drag-drop', { paths: ['/y.pdf'], position: { x: 0, y: 0 } })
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
