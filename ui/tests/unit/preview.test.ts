import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { acceptAttribute, createPreviewBridge } from '../../src/bridge/preview'
import type { ProgressEvent } from '../../src/bridge/types'

describe('preview simulator', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('ticks 20 % every 280 ms and answers with the inputs after the fifth tick', async () => {
    const bridge = createPreviewBridge()
    const events: ProgressEvent[] = []
    const stop = await bridge.onProgress((e) => events.push(e))
    let answer: unknown = null
    bridge
      .convert({ feature: 'pdf2word', input: ['a.pdf', 'b.pdf'], outputDir: 'o' })
      .then((r) => (answer = r))

    await vi.advanceTimersByTimeAsync(279)
    expect(events).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(events[0]).toEqual({
      taskId: 'pdf2word',
      progress: 20,
      status: 'running',
      message: '（预览模式）模拟转换中 20%',
    })
    await vi.advanceTimersByTimeAsync(280 * 3)
    expect(events.map((e) => e.progress)).toEqual([20, 40, 60, 80])
    expect(answer).toBeNull()
    await vi.advanceTimersByTimeAsync(280)
    expect(events[4]).toEqual({
      taskId: 'pdf2word',
      progress: 100,
      status: 'done',
      message: '（预览模式）UI 联调完成，真实转换请在桌面端执行',
    })
    expect(answer).toEqual({
      outputs: ['a.pdf', 'b.pdf'],
      log: '（预览模式）本地转换逻辑仅在 WebKitGTK 桌面端执行，当前为 UI 调试模拟。',
      files: [
        { input: 'a.pdf', outputs: ['a.pdf'] },
        { input: 'b.pdf', outputs: ['b.pdf'] },
      ],
    })
    await vi.advanceTimersByTimeAsync(2000)
    expect(events).toHaveLength(5)
    expect(vi.getTimerCount()).toBe(0)

    stop()
    bridge.convert({ feature: 'pdfmerge', input: [], outputDir: 'o' })
    await vi.advanceTimersByTimeAsync(1400)
    expect(events).toHaveLength(5)
  })

  it.each(['caj2pdf', 'pdf2ocr', 'pdf2scan', 'pdf2cad'])(
    'fails %s after 200 ms',
    async (feature) => {
      const bridge = createPreviewBridge()
      let error: unknown = null
      bridge.convert({ feature, input: ['x'], outputDir: 'o' }).catch((e) => (error = e))
      await vi.advanceTimersByTimeAsync(199)
      expect(error).toBeNull()
      await vi.advanceTimersByTimeAsync(1)
      expect((error as Error).message).toBe(
        `（预览模式）功能「${feature}」在桌面端尚未实现或需原生库支持（OCR/扫描需 Tesseract/PDFium，CAJ 需外部 caj2pdf，PDF→CAD 需矢量化）。请用 \`make dev\` 体验已支持的功能。`,
      )
    },
  )

  it.each(['pdf2excel', 'pdf2ppt', 'cad2pdf', 'pdfsplit', 'pdfmerge'])(
    'simulates %s',
    async (feature) => {
      const bridge = createPreviewBridge()
      const done = vi.fn()
      bridge.convert({ feature, input: ['in'], outputDir: 'o' }).then(done)
      await vi.advanceTimersByTimeAsync(1400)
      expect(done).toHaveBeenCalledWith(expect.objectContaining({ outputs: ['in'] }))
    },
  )

  it('gives the folder text and builds the chooser types from every filter', async () => {
    const bridge = createPreviewBridge()
    expect(await bridge.pickDir()).toBe('（预览模式）输出目录')
    expect(
      acceptAttribute([
        { name: 'CAD', extensions: ['dxf', '.dwg'] },
        { name: 'x', extensions: ['pdf'] },
      ]),
    ).toBe('.dxf,.dwg,.pdf')
  })

  it('cancels a simulated run like the shell: a cancelled event, then the answer 已取消', async () => {
    const bridge = createPreviewBridge()
    const events: ProgressEvent[] = []
    await bridge.onProgress((e) => events.push(e))
    let error: unknown = null
    bridge
      .convert({ feature: 'pdfsplit', input: ['a.pdf'], outputDir: 'o' })
      .catch((e) => (error = e))
    await vi.advanceTimersByTimeAsync(600)
    expect(await bridge.cancel('pdfsplit')).toBe(true)
    await vi.advanceTimersByTimeAsync(0)
    expect(events.at(-1)).toEqual({
      taskId: 'pdfsplit',
      progress: 40,
      status: 'cancelled',
      message: '已取消',
    })
    expect((error as Error).message).toBe('已取消')
    await vi.advanceTimersByTimeAsync(2000)
    expect(events.filter((e) => e.status !== 'running')).toHaveLength(1)
    expect(vi.getTimerCount()).toBe(0)
    // Nothing runs any more.
    expect(await bridge.cancel('pdfsplit')).toBe(false)
  })

  it('knows the files it was given and the ones it wrote', async () => {
    const bridge = createPreviewBridge()
    expect(await bridge.exists(['a.pdf'])).toEqual([false])
    bridge.convert({ feature: 'pdfmerge', input: ['a.pdf', 'b.pdf'], outputDir: 'o' })
    await vi.advanceTimersByTimeAsync(1400)
    expect(await bridge.exists(['a.pdf', 'c.pdf'])).toEqual([true, false])
  })
})
