import { reactive, toRaw } from 'vue'
import { minFiles, type FeatureDef, type OptionValue } from '../catalogue/features'
import { errorText, isDesktop as detectDesktop, shellBridge } from '../bridge'
import type { ConvertRequest, ProgressEvent, ShellBridge, Unsubscribe } from '../bridge/types'
import { useSettingsStore } from '../stores/settings'
import { useTaskStore, type TaskStatus } from '../stores/task'
import { zhCN } from '../texts/zh-CN'
import { outputNameTexts, panelTexts } from '../texts/fixed'
import {
  CANCELLED_TEXT,
  explainError,
  explainProgress,
  needsPassword,
  translateLines,
} from '../texts/backendTexts'
import { ERROR_TOAST_MS, toast as showToast, type ToastKind } from './toast'
import {
  addPaths,
  baseName,
  defaultOutputDir,
  filterDropped,
  moveItem,
  outputNameProblem,
} from './fileList'
import {
  advanceRows,
  readyRows,
  batchPosition,
  rowsAfterFailure,
  rowsAfterJoinedFailure,
  rowsAfterSuccess,
  startRows,
  type RowState,
} from './batch'

export interface FileFailure {
  path: string
  // The cause in the window's words, and the back end's own text.
  text: string
  original: string
}

export interface PanelResult {
  status: 'done' | 'partial' | 'error' | 'cancelled'
  outputs: string[]
  // What the box says, in the window's words.
  msg: string
  // What the user can do about it (failures only).
  hint: string
  // The back end's own text when it differs from msg: shown under 详情.
  detail: string
  // A run of several files where some failed: each failed file with its reason.
  failures: FileFailure[]
  counts: { done: number; total: number; failed: number } | null
}

// What the panel is waiting for the user to answer before it goes on.
export type PanelQuestion =
  | { kind: 'overwrite'; paths: string[] }
  | { kind: 'password'; file: string; wrong: boolean }

export interface PanelState {
  files: string[]
  outputDir: string
  outputName: string
  running: boolean
  cancelling: boolean
  progress: number
  message: string
  result: PanelResult | null
  isDesktop: boolean
  // State of each file of the last run, by path; files added since then have none.
  rows: Record<string, RowState>
  // Listed files found missing on the disk.
  missing: Record<string, true>
  question: PanelQuestion | null
  // The panel is on screen; a run that ends while it is not says so in a notice.
  visible: boolean
}

export interface PanelDeps {
  bridge: ShellBridge
  toast: (text: string, kind?: ToastKind) => void
  isDesktop: boolean
  tasks: Pick<ReturnType<typeof useTaskStore>, 'startTask' | 'updateProgress' | 'finishTask'>
  settings: Pick<
    ReturnType<typeof useSettingsStore>,
    'getOptions' | 'setOption' | 'lastOutputDir' | 'rememberOutputDir'
  >
}

export function defaultPanelDeps(): PanelDeps {
  return {
    bridge: shellBridge,
    toast: (text, kind) => showToast(text, kind === 'error' ? ERROR_TOAST_MS : undefined, kind),
    isDesktop: detectDesktop(),
    tasks: useTaskStore(),
    settings: useSettingsStore(),
  }
}

// Plain copies: the shell serialises the request, and reactive proxies must not reach it.
function plainOptions(options: Record<string, OptionValue>): Record<string, OptionValue> {
  return { ...toRaw(options) }
}

function fillIn(template: string, values: Record<string, string | number>): string {
  return template.replace(/\{(\w+)\}/g, (whole, key: string) =>
    key in values ? String(values[key]) : whole,
  )
}

const CANCEL_TRIES = 20
const CANCEL_RETRY_MS = 100

// Whether the panel offers the output-name field.
export function takesName(feature: FeatureDef): boolean {
  return !!(feature.readsOutputName || feature.readsOutputNameOption)
}

// Outputs a run would replace, where the names follow from the request alone.
function predictedOutputs(
  feature: FeatureDef,
  files: readonly string[],
  outputDir: string,
  name: string,
  options: Record<string, OptionValue>,
): string[] {
  if (feature.joinsInputs) {
    // One output for all inputs: the typed name's base as the back end takes it (cut at its last
    // dot unless that comes first), else the feature's own name after the first input.
    const typed = name.trim()
    const dot = typed.lastIndexOf('.')
    const base = dot > 0 ? typed.slice(0, dot) : typed
    if (base) return [joinPath(outputDir, `${base}.pdf`)]
    files = files.slice(0, 1)
  }
  const value = (key: string) =>
    options[key] ?? feature.options?.find((o) => o.key === key)?.default
  const names = (feature.outputs ?? []).filter((o) =>
    Object.entries(o.when ?? {}).every(([key, wanted]) => value(key) === wanted),
  )
  const stems = files.map(fileStem)
  // Inputs sharing a stem get numbered names in a batch; those are not guessed.
  const unique = stems.filter((s) => s && stems.indexOf(s) === stems.lastIndexOf(s))
  const paths = unique.flatMap((stem) =>
    names.map((o) => joinPath(outputDir, o.name.replace('{stem}', stem))),
  )
  return [...new Set(paths)]
}

// The file name without its last extension, as the back end names outputs after it.
function fileStem(path: string): string {
  const base = baseName(path)
  const dot = base.lastIndexOf('.')
  return dot > 0 ? base.slice(0, dot) : base
}

function joinPath(dir: string, name: string): string {
  return /[/\\]$/.test(dir) ? dir + name : `${dir}/${name}`
}

export function createPanelController(feature: FeatureDef, deps: PanelDeps = defaultPanelDeps()) {
  const state = reactive<PanelState>({
    files: [],
    outputDir: '',
    outputName: '',
    running: false,
    cancelling: false,
    progress: 0,
    message: '',
    result: null,
    isDesktop: deps.isDesktop,
    rows: {},
    missing: {},
    question: null,
    visible: false,
  })

  // The answer the open question waits for: a value, or null when turned down.
  let answerQuestion: ((value: string | null) => void) | null = null

  function ask(question: PanelQuestion): Promise<string | null> {
    answerQuestion?.(null)
    state.question = question
    return new Promise((resolve) => {
      answerQuestion = resolve
    })
  }

  function answer(value: string | null) {
    const resolve = answerQuestion
    answerQuestion = null
    state.question = null
    resolve?.(value)
  }

  async function checkMissing(paths: readonly string[]): Promise<string[]> {
    let found: boolean[]
    try {
      found = await deps.bridge.exists(paths)
    } catch {
      return []
    }
    const missing = paths.filter((_, i) => found[i] === false)
    const next = { ...state.missing }
    for (const p of paths) delete next[p]
    for (const p of missing) next[p] = true
    state.missing = next
    return missing
  }

  function addFiles(paths: readonly string[]) {
    const before = state.files.length
    state.files = addPaths(state.files, paths)
    if (!state.outputDir && state.files.length > 0) {
      state.outputDir = deps.settings.lastOutputDir || defaultOutputDir('', state.files)
    }
    const added = state.files.slice(before)
    if (added.length > 0 && state.isDesktop) void checkMissing(added)
  }

  async function chooseFiles(): Promise<string[]> {
    const picked = await deps.bridge.pickFiles({
      multiple: feature.multiple,
      filters: [
        { name: feature.title, extensions: feature.accept.map((a) => a.replace(/^\./, '')) },
      ],
    })
    if (picked.length > 0) addFiles(picked)
    return picked
  }

  function onDrop(paths: readonly string[]) {
    if (paths.length === 0) return
    const { kept, rejected } = filterDropped(paths, feature.accept)
    if (kept.length > 0) addFiles(kept)
    if (rejected.length > 0) {
      deps.toast(
        fillIn(zhCN.files.rejected, {
          n: rejected.length,
          names: rejected.map(baseName).join('、'),
          accept: feature.accept.join(' / '),
        }),
        'error',
      )
    }
  }

  function moveFile(from: number, to: number) {
    if (state.running) return
    state.files = moveItem(state.files, from, to)
  }

  function removeFiles(paths: ReadonlySet<string>) {
    if (state.running) return
    state.files = state.files.filter((p) => !paths.has(p))
    const missing = { ...state.missing }
    for (const p of paths) delete missing[p]
    state.missing = missing
  }

  async function chooseDir() {
    const dir = await deps.bridge.pickDir({ currentFolder: state.outputDir || undefined })
    if (dir) {
      state.outputDir = dir
      deps.settings.rememberOutputDir(dir)
    }
  }

  function optionValue(key: string): OptionValue {
    const stored = deps.settings.getOptions(feature.id)[key]
    if (stored !== undefined) return stored
    return feature.options?.find((o) => o.key === key)?.default ?? ''
  }

  function setOption(key: string, value: OptionValue) {
    deps.settings.setOption(feature.id, key, value)
  }

  // Why a run cannot start now, or the empty text when it can.
  function blocker(): string {
    if (state.files.length === 0) return zhCN.toast.selectFile
    const least = minFiles(feature)
    if (state.files.length < least)
      return fillIn(zhCN.panel.minFiles, { title: feature.title, n: least })
    if (!state.outputDir) return zhCN.toast.selectDir
    const nameProblem = takesName(feature) ? outputNameProblem(state.outputName) : null
    if (nameProblem) return outputNameTexts[nameProblem]
    const missing = state.files.filter((p) => state.missing[p]).length
    if (missing > 0) return fillIn(zhCN.files.missing, { n: missing })
    return ''
  }

  // Says how a run ended when its panel is not on screen (its result box says it otherwise).
  function notice(result: PanelResult) {
    if (state.visible) return
    const title = feature.title
    if (result.status === 'done') deps.toast(fillIn(zhCN.jobs.endedDone, { title }))
    else if (result.status === 'cancelled') deps.toast(fillIn(zhCN.jobs.endedCancelled, { title }))
    else if (result.status === 'partial' && result.counts)
      deps.toast(fillIn(zhCN.jobs.endedPartial, { title, ...result.counts }), 'error')
  }

  // The checks before a run that need the disk: listed files that are gone, outputs that would
  // be replaced.
  async function readyToRun(): Promise<boolean> {
    if (!state.isDesktop) return true
    const missing = await checkMissing(state.files)
    if (missing.length > 0) {
      deps.toast(fillIn(zhCN.files.missing, { n: missing.length }), 'error')
      return false
    }
    const outputs = predictedOutputs(
      feature,
      state.files,
      state.outputDir,
      state.outputName,
      plainOptions(deps.settings.getOptions(feature.id)),
    )
    if (outputs.length === 0) return true
    let found: boolean[]
    try {
      found = await deps.bridge.exists(outputs)
    } catch {
      return true
    }
    const replaced = outputs.filter((_, i) => found[i])
    if (replaced.length === 0) return true
    return (await ask({ kind: 'overwrite', paths: replaced })) !== null
  }

  async function run() {
    if (state.running) return
    const reason = blocker()
    if (reason) {
      deps.toast(reason, 'error')
      return
    }
    const files = [...state.files]
    const before = { result: state.result, rows: state.rows, progress: state.progress }
    startRun(files)
    if (!(await readyToRun())) {
      // Nothing ran: the panel shows what it showed before.
      Object.assign(state, before, { running: false, message: '' })
      return
    }
    let password: string | undefined
    for (;;) {
      const error = await runOnce(files, password)
      if (error === null || !needsPassword(error)) return
      const failure = rowsAfterFailure(files, error)
      const locked = failure.rows.findIndex((r) => r.status === 'error' && needsPassword(r.message))
      const answer = await ask({
        kind: 'password',
        file: files[Math.max(0, locked)] ?? '',
        wrong: password !== undefined,
      })
      if (answer === null) return
      password = answer
      startRun(files)
    }
  }

  function startRun(files: readonly string[]) {
    state.running = true
    state.cancelling = false
    state.progress = 0
    state.message = panelTexts.preparing
    state.result = null
    state.rows = Object.fromEntries(
      startRows(files.length, !!feature.joinsInputs).map((row, i) => [files[i], row]),
    )
  }

  // One run of the back end. Answers with the error text of a failed run, null otherwise.
  async function runOnce(files: readonly string[], password?: string): Promise<string | null> {
    const setRows = (rows: readonly RowState[]) => {
      state.rows = Object.fromEntries(files.map((path, i) => [path, rows[i]]))
    }
    const currentRows = () => files.map((path) => state.rows[path])

    const task = deps.tasks.startTask(feature.id, [...files], state.outputDir)
    let unsubscribe: Unsubscribe | null = null
    const stopListening = () => {
      const fn = unsubscribe
      unsubscribe = null
      fn?.()
    }
    const finish = (result: PanelResult, status: TaskStatus, logLine: string) => {
      deps.tasks.finishTask(task.id, status, result.outputs, logLine, result.msg)
      state.result = result
      state.running = false
      state.cancelling = false
      notice(result)
    }

    try {
      unsubscribe = await deps.bridge.onProgress((event: ProgressEvent) => {
        if (event.taskId !== feature.id) return
        const shown = event.message ? explainProgress(event.message).text : ''
        if (event.status !== 'cancelled') state.progress = event.progress
        if (shown && event.status !== 'error') state.message = shown
        const at = files.length > 1 ? batchPosition(event.message) : null
        if (at && at.total === files.length) setRows(advanceRows(currentRows(), at.index))
        // The error event's text is logged once, by the failure below, with its prefix.
        deps.tasks.updateProgress(
          task.id,
          event.progress,
          event.status === 'error' ? '' : event.message,
          event.status === 'error' ? '' : shown,
        )
        if (event.status !== 'running') {
          state.running = false
          stopListening()
        }
      })

      const options = plainOptions(deps.settings.getOptions(feature.id))
      // Typed for this run only: never kept with the stored options.
      delete options.password
      if (password !== undefined) options.password = password
      const req: ConvertRequest = {
        feature: feature.id,
        input: [...files],
        outputDir: state.outputDir,
        options,
      }
      const name = state.outputName.trim()
      if (name && feature.readsOutputNameOption) options.output_name = name
      else if (name && feature.readsOutputName) req.outputName = name

      const result = await deps.bridge.convert(req)
      const original = result.log || zhCN.toast.done
      const text = translateLines(original)
      setRows(rowsAfterSuccess(files, result.outputs, result.files))
      state.message = text.split('\n').at(-1) ?? text
      state.progress = 100
      finish(
        {
          status: 'done',
          outputs: [...result.outputs],
          msg: text,
          hint: '',
          detail: text === original ? '' : original,
          failures: [],
          counts: null,
        },
        'done',
        original,
      )
      return null
    } catch (err) {
      const error = errorText(err)
      if (error === CANCELLED_TEXT) {
        setRows(readyRows(files.length))
        state.message = CANCELLED_TEXT
        finish(
          {
            status: 'cancelled',
            outputs: [],
            msg: zhCN.result.cancelled,
            hint: '',
            detail: '',
            failures: [],
            counts: null,
          },
          'cancelled',
          CANCELLED_TEXT,
        )
        return null
      }
      const failure = feature.joinsInputs
        ? rowsAfterJoinedFailure(files, error)
        : rowsAfterFailure(files, error)
      setRows(failure.rows)
      const failed = failure.rows.filter((r) => r.status === 'error').length
      const done = failure.rows.filter((r) => r.status === 'done').length
      if (done > 0 && failed > 0) {
        const counts = { done, total: files.length, failed }
        const msg = fillIn(zhCN.result.partial, counts)
        state.message = msg
        finish(
          {
            status: 'partial',
            outputs: failure.written,
            msg,
            hint: '',
            detail: error,
            failures: files.flatMap((path, i) => {
              const row = failure.rows[i]
              if (row.status !== 'error') return []
              return [{ path, text: explainError(row.message).text, original: row.message }]
            }),
            counts,
          },
          'partial',
          panelTexts.failedPrefix + error,
        )
        return error
      }
      const explained = explainError(error)
      const text = panelTexts.failedPrefix + explained.text
      state.message = text
      finish(
        {
          status: 'error',
          outputs: failure.written,
          msg: explained.text,
          hint: explained.hint,
          detail: explained.known ? error : '',
          failures: [],
          counts: null,
        },
        'error',
        panelTexts.failedPrefix + error,
      )
      // A password request is asked for in a dialog, not in a toast.
      if (!needsPassword(error)) deps.toast(text, 'error')
      return error
    } finally {
      stopListening()
    }
  }

  async function cancel() {
    if (state.question) {
      answer(null)
      return
    }
    if (!state.running || state.cancelling) return
    state.cancelling = true
    try {
      // A run asked to stop before the back end has started it is asked again shortly.
      for (let tries = 0; tries < CANCEL_TRIES && state.running; tries++) {
        if (await deps.bridge.cancel(feature.id)) return
        await new Promise((resolve) => setTimeout(resolve, CANCEL_RETRY_MS))
      }
    } catch (err) {
      state.cancelling = false
      deps.toast(explainError(errorText(err)).text, 'error')
    }
  }

  // Empties the panel for a new start; the stored options stay.
  function reset() {
    if (state.running) return
    state.files = []
    state.rows = {}
    state.missing = {}
    state.result = null
    state.progress = 0
    state.message = ''
  }

  function setVisible(visible: boolean) {
    state.visible = visible
  }

  async function openOut() {
    if (!state.outputDir) {
      deps.toast(zhCN.toast.selectDir, 'error')
      return
    }
    if (!state.isDesktop) {
      deps.toast(panelTexts.openDirPreview)
      return
    }
    try {
      await deps.bridge.openOutput(state.outputDir)
    } catch (err) {
      deps.toast(panelTexts.openDirFailed + explainError(errorText(err)).text, 'error')
    }
  }

  async function openFile(path: string) {
    if (!state.isDesktop) {
      deps.toast(panelTexts.openFilePreview)
      return
    }
    try {
      await deps.bridge.openOutput(path)
    } catch (err) {
      deps.toast(panelTexts.openFileFailed + explainError(errorText(err)).text, 'error')
    }
  }

  return {
    feature,
    state,
    addFiles,
    chooseFiles,
    onDrop,
    moveFile,
    removeFiles,
    chooseDir,
    optionValue,
    setOption,
    blocker,
    run,
    cancel,
    answer,
    reset,
    setVisible,
    openOut,
    openFile,
  }
}

export type PanelController = ReturnType<typeof createPanelController>
