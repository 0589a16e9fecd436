import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { isProxy } from 'vue'
import { featureById } from '../../src/catalogue/features'
import { createPanelController, type PanelDeps } from '../../src/composables/panelController'
import type {
  ConvertRequest,
  ConvertResult,
  ProgressEvent,
  ShellBridge,
} from '../../src/bridge/types'
import { useSettingsStore } from '../../src/stores/settings'
import { useTaskStore } from '../../src/stores/task'

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok
    reject = fail
  })
  return { promise, resolve, reject }
}

// A scripted shell: the test decides when the subscription is ready and when the answer comes.
function fakeShell() {
  const log: string[] = []
  const listeners = new Set<(e: ProgressEvent) => void>()
  const subscribed = deferred<void>()
  let answer = deferred<ConvertResult>()
  const requests: ConvertRequest[] = []
  const bridge: ShellBridge = {
    pickFiles: vi.fn(async () => [] as string[]),
    pickDir: vi.fn(async () => ''),
    openOutput: vi.fn(async () => {}),
    convert: vi.fn((req: ConvertRequest) => {
      log.push('convert')
      requests.push(req)
      return answer.promise
    }),
    cancel: vi.fn(async () => true),
    // Set up with the panel: its listed inputs are on the disk, no output is there yet.
    exists: vi.fn(async (paths: readonly string[]) => paths.map(() => true)),
    thumbnails: vi.fn(async () => ({ pageCount: 0, pages: [] })),
    onProgress: vi.fn(async (cb: (e: ProgressEvent) => void) => {
      log.push('subscribe')
      await subscribed.promise
      listeners.add(cb)
      log.push('subscribed')
      return () => {
        log.push('unsubscribe')
        listeners.delete(cb)
      }
    }),
  }
  return {
    bridge,
    log,
    requests,
    listeners,
    ready: () => subscribed.resolve(),
    emit: (e: Partial<ProgressEvent>) =>
      [...listeners].forEach((cb) =>
        cb({ taskId: 'pdf2word', progress: 0, status: 'running', message: '', ...e }),
      ),
    answer: () => answer,
    resetAnswer: () => (answer = deferred<ConvertResult>()),
  }
}

const flush = () => new Promise((r) => setTimeout(r, 0))

function setup(featureId: keyof typeof featureById = 'pdf2word', isDesktop = true) {
  const shell = fakeShell()
  const toast = vi.fn()
  const tasks = useTaskStore()
  const settings = useSettingsStore()
  const deps: PanelDeps = { bridge: shell.bridge, toast, isDesktop, tasks, settings }
  const ctl = createPanelController(featureById[featureId], deps)
  vi.mocked(shell.bridge.exists).mockImplementation(async (paths) =>
    paths.map((p) => ctl.state.files.includes(p)),
  )
  return { shell, toast, tasks, settings, ctl, state: ctl.state }
}

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('run checks', () => {
  it.each([
    ['pdf2word', [], '', '请先选择或拖入文件'],
    ['pdf2word', ['/a.pdf'], '', '请先选择输出文件夹'],
    ['pdfmerge', ['/a.pdf'], '/o', 'PDF 合并至少需要 2 个文件'],
    ['pdfmerge', ['/a.pdf', '/b.pdf'], '', '请先选择输出文件夹'],
    ['pdfmerge', ['/a.pdf', '/b.pdf'], '/o', ''],
    ['pdfsplit', ['/a.pdf'], '/o', ''],
  ] as const)('%s with %j into %j is blocked by %j', async (feature, files, dir, reason) => {
    const { ctl, toast, tasks, state } = setup(feature)
    state.files = [...files]
    state.outputDir = dir
    expect(ctl.blocker()).toBe(reason)
    if (!reason) return
    await ctl.run()
    expect(toast).toHaveBeenLastCalledWith(reason, 'error')
    expect(tasks.tasks).toHaveLength(0)
    expect(state.running).toBe(false)
  })
})

describe('run workflow', () => {
  it('waits for the subscription, follows its own events and finishes on the answer', async () => {
    const { ctl, shell, tasks, state } = setup()
    ctl.onDrop(['/docs/a.pdf'])
    const running = ctl.run()
    expect(state).toMatchObject({ running: true, progress: 0, message: '正在准备…', result: null })
    await flush()
    expect(shell.log).toEqual(['subscribe'])
    shell.ready()
    await flush()
    expect(shell.log).toEqual(['subscribe', 'subscribed', 'convert'])

    shell.emit({ progress: 30, message: 'step one' })
    shell.emit({ taskId: 'pdfmerge', progress: 90, message: 'not ours' })
    expect(state).toMatchObject({ progress: 30, message: 'step one' })
    shell.emit({ progress: 60, message: '' })
    expect(state).toMatchObject({ progress: 60, message: 'step one' })
    expect(tasks.tasks[0]).toMatchObject({ progress: 60, log: ['step one'] })

    shell.emit({ progress: 100, status: 'done', message: 'generated /docs/a.docx' })
    expect(state.running).toBe(false)
    expect(shell.listeners.size).toBe(0)

    shell.answer().resolve({ outputs: ['/docs/a.docx'], log: 'generated /docs/a.docx' })
    await running
    // The back end's summary in the window's words, its own text kept as the detail.
    expect(state.result).toEqual({
      status: 'done',
      outputs: ['/docs/a.docx'],
      msg: '已生成 /docs/a.docx',
      hint: '',
      detail: 'generated /docs/a.docx',
      failures: [],
      counts: null,
    })
    expect(state.message).toBe('已生成 /docs/a.docx')
    expect(tasks.tasks[0]).toMatchObject({
      status: 'done',
      progress: 100,
      outputs: ['/docs/a.docx'],
    })
    expect(shell.log.filter((l) => l === 'unsubscribe')).toHaveLength(1)
  })

  it.each([
    ['pdf2word', '   ', undefined],
    ['pdf2word', '  report ', 'report'],
    ['pdfsplit', 'report', undefined],
  ] as const)('%s given the name %j sends %j', async (feature, typed, sent) => {
    const { ctl, shell, state } = setup(feature)
    shell.ready()
    ctl.onDrop(['/in/a.pdf'])
    state.outputName = typed
    const run = ctl.run()
    await flush()
    shell.answer().resolve({ outputs: [], log: '' })
    await run
    const req = shell.requests[0]
    expect(req.outputName).toBe(sent)
    expect('outputName' in req).toBe(sent !== undefined)
  })

  it('sends every stored option as a plain object', async () => {
    const { ctl, shell, settings, state } = setup('pdfsplit')
    shell.ready()
    settings.setOption('pdfsplit', 'mode', 'range')
    ctl.onDrop(['/in/a.pdf'])
    for (const typed of ['', 'x']) {
      state.outputName = typed
      const run = ctl.run()
      await flush()
      shell.answer().resolve({ outputs: [], log: '' })
      await run
      shell.resetAnswer()
      const req = shell.requests.at(-1)!
      expect(req).toMatchObject({ feature: 'pdfsplit', input: ['/in/a.pdf'], outputDir: '/in' })
      expect(req.options).toEqual({ mode: 'range', every_n: 1, pages: '' })
      expect(isProxy(req.options) || isProxy(req.input)).toBe(false)
      expect(() => structuredClone(req)).not.toThrow()
    }
    expect(state.result).toMatchObject({ status: 'done', outputs: [], msg: '转换完成', detail: '' })
  })

  it('sends an empty options object for features without options', async () => {
    const { ctl, shell } = setup('caj2pdf')
    shell.ready()
    ctl.onDrop(['/x/a.caj'])
    const run = ctl.run()
    await flush()
    shell.answer().resolve({ outputs: ['/x/a.pdf'], log: 'ok' })
    await run
    expect(shell.requests[0].options).toEqual({})
  })

  it.each([
    ['a text', 'file not found: /a.pdf', 'file not found: /a.pdf'],
    ['an Error', new Error('页码超出范围'), '页码超出范围'],
    ['an object', { code: 7 }, '{"code":7}'],
  ])('reports a failure given as %s', async (_kind, error, shown) => {
    const text = '转换失败：' + shown
    const { ctl, shell, toast, tasks, state } = setup()
    shell.ready()
    ctl.onDrop(['/a.pdf'])
    state.outputName = 'keep'
    const run = ctl.run()
    await flush()
    shell.emit({ progress: 40, message: 'half' })
    shell.emit({ progress: 0, status: 'error', message: String(error) })
    shell.answer().reject(error)
    await run
    // The box has its own "转换失败" heading, so its text is the error alone.
    expect(state.result).toMatchObject({ status: 'error', outputs: [], msg: shown, detail: '' })
    expect(state.message).toBe(text)
    expect(toast).toHaveBeenCalledWith(text, 'error')
    expect(tasks.tasks[0]).toMatchObject({ status: 'error', progress: 0, outputs: [] })
    expect(tasks.tasks[0].log).toEqual(['half', text])
    expect(state.rows['/a.pdf']).toEqual({ status: 'error', outputs: [], message: shown })
    // progress 0 and idle: the progress box is hidden, the inputs stay for another try
    expect(state).toMatchObject({
      running: false,
      progress: 0,
      files: ['/a.pdf'],
      outputDir: '/a.pdf',
      outputName: 'keep',
    })
  })

  it('treats a failed subscription as a failed run', async () => {
    const { ctl, shell, state } = setup()
    shell.bridge.onProgress = vi.fn(async () => {
      throw new Error('no channel')
    })
    ctl.onDrop(['/d/a.pdf'])
    await ctl.run()
    expect(shell.bridge.convert).not.toHaveBeenCalled()
    expect(state.result?.msg).toBe('no channel')
    expect(state.running).toBe(false)
  })

  it('clears the previous result when a new run starts', async () => {
    const { ctl, shell, state } = setup()
    shell.ready()
    ctl.onDrop(['/d/a.pdf'])
    const first = ctl.run()
    await flush()
    shell.answer().resolve({ outputs: ['/d/a.docx'], log: 'one' })
    await first
    shell.resetAnswer()
    const second = ctl.run()
    expect(state.result).toBeNull()
    await flush()
    shell.answer().resolve({ outputs: [], log: 'two' })
    await second
    expect(state.result?.msg).toBe('two')
  })
})

describe('per-file state of a batch', () => {
  const files = ['/in/a.pdf', '/in/b.pdf', '/in/c.pdf']
  const status = (state: ReturnType<typeof setup>['state']) =>
    files.map((f) => state.rows[f]?.status)

  it('follows the [k/n] messages and ends with the outputs of each file', async () => {
    const { ctl, shell, state } = setup()
    shell.ready()
    ctl.onDrop(files)
    const run = ctl.run()
    expect(status(state)).toEqual(['running', 'ready', 'ready'])
    await flush()
    shell.emit({ progress: 20, message: '[1/3] extracting PDF text...' })
    shell.emit({ progress: 40, message: '[2/3] extracting PDF text...' })
    expect(status(state)).toEqual(['done', 'running', 'ready'])
    shell.emit({ progress: 70, message: '[3/3] extracting PDF text...' })
    expect(status(state)).toEqual(['done', 'done', 'running'])
    shell.answer().resolve({
      outputs: ['/in/a.docx', '/in/b.docx', '/in/c.docx'],
      log: 'done',
      files: files.map((f) => ({ input: f, outputs: [f.replace('.pdf', '.docx')] })),
    })
    await run
    expect(status(state)).toEqual(['done', 'done', 'done'])
    expect(state.rows['/in/b.pdf'].outputs).toEqual(['/in/b.docx'])
  })

  it('fails only the files named in the error and lists what was written', async () => {
    const { ctl, shell, state } = setup()
    shell.ready()
    ctl.onDrop(files)
    const run = ctl.run()
    await flush()
    const error = '/in/b.pdf: not a PDF file\n已完成 2 / 3 个文件\n/in/a.docx\n/in/c.docx'
    shell.emit({ progress: 0, status: 'error', message: error })
    shell.answer().reject(error)
    await run
    expect(status(state)).toEqual(['done', 'error', 'done'])
    expect(state.rows['/in/b.pdf'].message).toBe('not a PDF file')
    // Some files written: a warning that counts them, names each failure in the window's
    // words and keeps the whole back-end text for 详情.
    expect(state.result).toEqual({
      status: 'partial',
      outputs: ['/in/a.docx', '/in/c.docx'],
      msg: '完成 2 / 3，1 个失败',
      hint: '',
      detail: error,
      failures: [{ path: '/in/b.pdf', text: '文件已损坏，无法读取', original: 'not a PDF file' }],
      counts: { done: 2, total: 3, failed: 1 },
    })
  })

  it('keeps the rows of files added after the run fresh', async () => {
    const { ctl, shell, state } = setup()
    shell.ready()
    ctl.onDrop(['/in/a.pdf'])
    const run = ctl.run()
    await flush()
    shell.answer().resolve({ outputs: ['/in/a.docx'], log: '' })
    await run
    ctl.onDrop(['/in/z.pdf'])
    expect(state.rows['/in/a.pdf']).toEqual({
      status: 'done',
      outputs: ['/in/a.docx'],
      message: '',
    })
    expect(state.rows['/in/z.pdf']).toBeUndefined()
  })

  it('logs the final line once', async () => {
    const { ctl, shell, tasks } = setup()
    shell.ready()
    ctl.onDrop(['/in/a.pdf'])
    const run = ctl.run()
    await flush()
    shell.emit({ progress: 100, status: 'done', message: 'generated /in/a.docx' })
    shell.answer().resolve({ outputs: ['/in/a.docx'], log: 'generated /in/a.docx' })
    await run
    expect(tasks.tasks[0].log).toEqual(['generated /in/a.docx'])
  })
})

describe('choosing files and folders', () => {
  it('asks the dialog with the feature filter and adds what is not listed yet', async () => {
    const { ctl, shell, state } = setup('cad2pdf')
    ctl.onDrop(['C:\\cad\\a.dxf'])
    vi.mocked(shell.bridge.pickFiles).mockResolvedValueOnce(['C:\\cad\\b.dwg', 'C:\\cad\\a.dxf'])
    await ctl.chooseFiles()
    expect(shell.bridge.pickFiles).toHaveBeenCalledWith({
      multiple: true,
      filters: [{ name: 'CAD 转 PDF', extensions: ['dxf', 'dwg'] }],
    })
    expect(state.files).toEqual(['C:\\cad\\a.dxf', 'C:\\cad\\b.dwg'])
    expect(state.outputDir).toBe('C:\\cad')
    ctl.onDrop(['/other/c.DXF', '/other/notes.txt', 'C:\\cad\\b.dwg'])
    expect(state.files).toEqual(['C:\\cad\\a.dxf', 'C:\\cad\\b.dwg', '/other/c.DXF'])
    expect(state.outputDir).toBe('C:\\cad')
  })

  it('reorders and removes files, but not while a run is under way', async () => {
    const { ctl, shell, state } = setup('pdfmerge')
    ctl.onDrop(['/a.pdf', '/b.pdf', '/c.pdf'])
    ctl.moveFile(2, 0)
    expect(state.files).toEqual(['/c.pdf', '/a.pdf', '/b.pdf'])
    const run = ctl.run()
    ctl.moveFile(0, 2)
    ctl.removeFiles(new Set(['/a.pdf']))
    expect(state.files).toEqual(['/c.pdf', '/a.pdf', '/b.pdf'])
    shell.ready()
    await flush()
    expect(shell.requests[0].input).toEqual(['/c.pdf', '/a.pdf', '/b.pdf'])
    shell.answer().resolve({ outputs: ['/merged.pdf'], log: 'ok' })
    await run
    ctl.removeFiles(new Set(['/a.pdf', '/c.pdf']))
    expect(state.files).toEqual(['/b.pdf'])
  })

  it('keeps everything when the dialog is cancelled', async () => {
    const { ctl, state } = setup('pdfsplit')
    state.files = ['/k/a.pdf']
    await ctl.chooseFiles()
    await ctl.chooseDir()
    expect(state.files).toEqual(['/k/a.pdf'])
    expect(state.outputDir).toBe('')
  })

  it('asks for one file on the split feature but keeps every dropped one', async () => {
    const { ctl, shell, state } = setup('pdfsplit')
    await ctl.chooseFiles()
    expect(vi.mocked(shell.bridge.pickFiles).mock.calls[0][0].multiple).toBe(false)
    ctl.onDrop(['/a.pdf', '/b.pdf', '/c.pdf'])
    expect(state.files).toHaveLength(3)
  })

  it('keeps a folder chosen before the files', async () => {
    const { ctl, shell, state } = setup()
    vi.mocked(shell.bridge.pickDir).mockResolvedValueOnce('/chosen')
    await ctl.chooseDir()
    ctl.onDrop(['/elsewhere/a.pdf'])
    expect(state.outputDir).toBe('/chosen')
  })

  it('reads option values from storage, then the default, then the empty string', () => {
    const { ctl, settings } = setup('pdfsplit')
    expect(ctl.optionValue('every_n')).toBe(1)
    expect(ctl.optionValue('pages')).toBe('')
    settings.options.pdfsplit = {}
    expect(ctl.optionValue('mode')).toBe('every')
    expect(ctl.optionValue('pages')).toBe('')
    ctl.setOption('every_n', 0)
    expect(ctl.optionValue('every_n')).toBe(0)
  })
})

describe('opening outputs', () => {
  it.each([
    [true, '', 'openOut', undefined, '请先选择输出文件夹'],
    [false, '/o', 'openOut', undefined, '预览模式无法打开文件夹，请用桌面端体验'],
    [false, '/o', 'openFile', undefined, '预览模式无法打开文件，请用桌面端体验'],
    [true, '/o', 'openOut', 'denied', '打开文件夹失败：denied'],
    [true, '/o', 'openFile', new Error('gone'), '打开文件失败：gone'],
    [true, '/o', 'openOut', undefined, null],
  ] as const)(
    'desktop=%s dir=%j %s failing with %j toasts %j',
    async (desktop, dir, action, failure, text) => {
      const { ctl, shell, toast, state } = setup('pdf2word', desktop)
      state.outputDir = dir
      if (failure !== undefined) vi.mocked(shell.bridge.openOutput).mockRejectedValueOnce(failure)
      if (action === 'openOut') await ctl.openOut()
      else await ctl.openFile('/o/a.docx')
      if (text === null) {
        expect(toast).not.toHaveBeenCalled()
        expect(shell.bridge.openOutput).toHaveBeenCalledWith('/o')
      } else {
        expect(toast.mock.calls[0][0]).toBe(text)
      }
      if (!desktop) expect(shell.bridge.openOutput).not.toHaveBeenCalled()
    },
  )
})

describe('cancelling', () => {
  it('asks the shell to stop its task and ends as cancelled, with nothing written', async () => {
    const { ctl, shell, tasks, state, toast } = setup('pdf2scan')
    ctl.setVisible(true)
    shell.ready()
    ctl.onDrop(['/in/a.pdf'])
    const run = ctl.run()
    await flush()
    shell.emit({ taskId: 'pdf2scan', progress: 40, message: 'rendering page 16/40' })
    expect(state.message).toBe('正在渲染第 16 / 40 页')
    expect(tasks.tasks[0].message).toBe('正在渲染第 16 / 40 页')
    expect(tasks.tasks[0].log).toEqual(['rendering page 16/40'])
    await ctl.cancel()
    expect(shell.bridge.cancel).toHaveBeenCalledWith('pdf2scan')
    expect(state.cancelling).toBe(true)
    shell.emit({ taskId: 'pdf2scan', progress: 40, status: 'cancelled', message: '已取消' })
    shell.answer().reject('已取消')
    await run
    expect(state.result).toMatchObject({ status: 'cancelled', outputs: [] })
    expect(state).toMatchObject({ running: false, cancelling: false })
    expect(state.rows['/in/a.pdf'].status).toBe('ready')
    expect(tasks.tasks[0].status).toBe('cancelled')
    expect(toast).not.toHaveBeenCalled()
  })

  it('does nothing when nothing runs', async () => {
    const { ctl, shell } = setup()
    await ctl.cancel()
    expect(shell.bridge.cancel).not.toHaveBeenCalled()
  })
})

describe('encrypted PDFs', () => {
  it('asks for the password, retries with it, asks again when it is wrong, never stores it', async () => {
    const { ctl, shell, state, settings } = setup('pdfsplit')
    shell.ready()
    ctl.onDrop(['/in/locked.pdf'])
    const run = ctl.run()
    await flush()
    shell.answer().reject('/in/locked.pdf: invalid password')
    await flush()
    expect(state.question).toEqual({ kind: 'password', file: '/in/locked.pdf', wrong: false })
    expect(state.result).toMatchObject({ status: 'error', msg: '需要密码' })
    shell.resetAnswer()
    ctl.answer('nope')
    await flush()
    expect(shell.requests[1].options?.password).toBe('nope')
    shell.answer().reject('/in/locked.pdf: invalid password')
    await flush()
    expect(state.question).toMatchObject({ kind: 'password', wrong: true })
    shell.resetAnswer()
    ctl.answer('secret')
    await flush()
    expect(shell.requests[2].options?.password).toBe('secret')
    shell.answer().resolve({ outputs: ['/in/locked_p1.pdf'], log: '拆分完成' })
    await run
    expect(state.result).toMatchObject({ status: 'done', outputs: ['/in/locked_p1.pdf'] })
    expect(JSON.stringify(settings.options)).not.toContain('secret')
    expect(localStorage.getItem('kestrova.settings.v1') ?? '').not.toContain('secret')
    // The next run starts without it.
    const again = ctl.run()
    await flush()
    expect(shell.requests[3].options).not.toHaveProperty('password')
    shell.answer().resolve({ outputs: [], log: '' })
    await again
  })

  it('stops when the password is not given', async () => {
    const { ctl, shell, state, toast } = setup()
    shell.ready()
    ctl.onDrop(['/in/locked.pdf'])
    const run = ctl.run()
    await flush()
    shell.answer().reject('the PDF document is protected by a password')
    await flush()
    ctl.answer(null)
    await run
    expect(shell.requests).toHaveLength(1)
    expect(state.question).toBeNull()
    expect(state.result).toMatchObject({ status: 'error', msg: '需要密码' })
    // The dialog asked; no toast repeats it.
    expect(toast).not.toHaveBeenCalled()
  })
})

describe('checks against the disk', () => {
  it('asks before a merge replaces its output, and runs only on yes', async () => {
    const { ctl, shell, state } = setup('pdfmerge')
    shell.ready()
    vi.mocked(shell.bridge.exists).mockImplementation(async (paths) => paths.map(() => true))
    ctl.onDrop(['/in/a.pdf', '/in/b.pdf'])
    state.outputName = 'book'
    const declined = ctl.run()
    await flush()
    expect(state.question).toEqual({ kind: 'overwrite', paths: ['/in/book.pdf'] })
    ctl.answer(null)
    await declined
    expect(shell.bridge.convert).not.toHaveBeenCalled()
    expect(state).toMatchObject({ running: false, result: null })

    const accepted = ctl.run()
    await flush()
    ctl.answer('yes')
    await flush()
    // The merge's name travels as its option; its request's outputName stays unused.
    expect(shell.requests[0].options).toMatchObject({ output_name: 'book' })
    expect(shell.requests[0]).not.toHaveProperty('outputName')
    shell.answer().resolve({ outputs: ['/in/book.pdf'], log: '合并完成' })
    await accepted
    expect(state.result?.status).toBe('done')
  })

  // What each kind of run would replace, as the back end names its outputs.
  it.each([
    ['pdf2excel', {}, ['/in/a.pdf'], ['/out/a.xlsx']],
    ['cad2pdf', {}, ['/in/plan.v2.dxf'], ['/out/plan.v2.pdf']],
    ['pdf2ocr', {}, ['/in/a.pdf', '/in/b.pdf'], ['/out/a_ocr.pdf', '/out/b_ocr.pdf']],
    ['pdfsplit', {}, ['/in/a.pdf'], ['/out/a_part1.pdf']],
    ['pdfsplit', { mode: 'range' }, ['/in/a.pdf'], ['/out/a_range.pdf']],
    ['pdfsplit', { mode: 'single' }, ['/in/a.pdf'], ['/out/a_p1.pdf']],
    ['pdf2img', { format: 'jpeg' }, ['/in/a.pdf'], ['/out/a_p1.jpg']],
    ['pdf2img', { pack: 'zip' }, ['/in/a.pdf'], ['/out/a_images.zip']],
    ['pdfpages', { mode: 'extract' }, ['/in/a.pdf'], ['/out/a_extracted.pdf']],
    ['pdfstamp', { kind: 'numbers' }, ['/in/a.pdf'], ['/out/a_numbered.pdf']],
    ['pdfmerge', {}, ['/in/a.pdf', '/in/b.pdf'], ['/out/merged.pdf']],
    // Named after the first picture when no name is typed.
    ['img2pdf', {}, ['/in/cover.jpg', '/in/b.png'], ['/out/cover.pdf']],
    // Same stems are numbered in a batch, so those names are not guessed.
    ['pdf2scan', {}, ['/in/a.pdf', '/other/a.pdf', '/in/c.pdf'], ['/out/c_scanned.pdf']],
  ] as const)('%s with %o asks before replacing %o', async (id, options, files, replaced) => {
    const { ctl, shell, state, settings } = setup(id)
    shell.ready()
    for (const [key, value] of Object.entries(options)) settings.setOption(id, key, value)
    vi.mocked(shell.bridge.exists).mockImplementation(async (paths) => paths.map(() => true))
    ctl.onDrop([...files])
    state.outputDir = '/out'
    const run = ctl.run()
    await flush()
    expect(state.question).toEqual({ kind: 'overwrite', paths: replaced })
    ctl.answer(null)
    await run
    expect(shell.bridge.convert).not.toHaveBeenCalled()
  })

  it('does not ask for a Word file, which is never replaced', async () => {
    const { ctl, shell, state } = setup('pdf2word')
    shell.ready()
    vi.mocked(shell.bridge.exists).mockImplementation(async (paths) => paths.map(() => true))
    ctl.onDrop(['/in/a.pdf'])
    const run = ctl.run()
    await flush()
    expect(state.question).toBeNull()
    shell.answer().resolve({ outputs: ['/in/a_1.docx'], log: '' })
    await run
    expect(shell.bridge.convert).toHaveBeenCalledTimes(1)
  })

  it('marks listed files that are gone and does not start', async () => {
    const { ctl, shell, state, toast } = setup()
    vi.mocked(shell.bridge.exists).mockImplementation(async (paths) =>
      paths.map((p) => p !== '/in/gone.pdf'),
    )
    ctl.onDrop(['/in/a.pdf', '/in/gone.pdf'])
    await flush()
    expect(state.missing).toEqual({ '/in/gone.pdf': true })
    expect(ctl.blocker()).toBe('有 1 个文件已不存在，请移除后再转换')
    ctl.removeFiles(new Set(['/in/gone.pdf']))
    expect(state.missing).toEqual({})
    // Deleted after it was listed: found at the start of the run.
    vi.mocked(shell.bridge.exists).mockImplementation(async (paths) => paths.map(() => false))
    await ctl.run()
    expect(toast).toHaveBeenCalledWith('有 1 个文件已不存在，请移除后再转换', 'error')
    expect(shell.bridge.convert).not.toHaveBeenCalled()
    expect(state.running).toBe(false)
  })
})

describe('files, names and folders', () => {
  it('names dropped files of the wrong type in a notice and keeps the others', () => {
    const { ctl, state, toast } = setup()
    ctl.onDrop(['/in/a.pdf', '/in/notes.txt', '/in/b.docx'])
    expect(state.files).toEqual(['/in/a.pdf'])
    expect(toast).toHaveBeenCalledWith(
      '已忽略 2 个不支持的文件：notes.txt、b.docx（支持 .pdf）',
      'error',
    )
  })

  it('refuses an output name with a separator or a refused character', () => {
    const { ctl, state } = setup()
    ctl.onDrop(['/in/a.pdf'])
    for (const [name, reason] of [
      ['sub/my:report', '文件名不能包含 / 或 \\'],
      ['my:report', '文件名不能包含 : * ? " < > | 等字符'],
      ['my report', ''],
    ]) {
      state.outputName = name
      expect(ctl.blocker()).toBe(reason)
    }
  })

  it('offers the folder picked last to every panel and opens the dialog there', async () => {
    const first = setup('pdf2word')
    vi.mocked(first.shell.bridge.pickDir).mockResolvedValueOnce('/picked')
    first.ctl.onDrop(['/in/a.pdf'])
    expect(first.state.outputDir).toBe('/in')
    await first.ctl.chooseDir()
    expect(first.shell.bridge.pickDir).toHaveBeenCalledWith({ currentFolder: '/in' })
    const other = createPanelController(featureById.pdfsplit, {
      ...first.ctl,
      bridge: first.shell.bridge,
      toast: vi.fn(),
      isDesktop: true,
      tasks: first.tasks,
      settings: first.settings,
    })
    other.onDrop(['/elsewhere/b.pdf'])
    expect(other.state.outputDir).toBe('/picked')
    expect(localStorage.getItem('kestrova.outputDir.v1')).toBe('/picked')
  })

  it('tells how a run ended only when its panel is not on screen', async () => {
    for (const [visible, calls] of [
      [true, 0],
      [false, 1],
    ] as const) {
      const { ctl, shell, toast } = setup()
      ctl.setVisible(visible)
      shell.ready()
      ctl.onDrop(['/in/a.pdf'])
      const run = ctl.run()
      await flush()
      shell.answer().resolve({ outputs: ['/in/a.docx'], log: '' })
      await run
      expect(toast).toHaveBeenCalledTimes(calls)
      if (calls) expect(toast).toHaveBeenCalledWith('「PDF 转 Word」转换完成')
    }
  })
})
