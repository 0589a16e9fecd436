import { reactive, toRaw } from 'vue'
import { minFiles, type FeatureDef, type OptionValue } from '../catalogue/features'
import { errorText, isDesktop as detectDesktop, shellBridge } from '../bridge'
import type { ConvertRequest, ProgressEvent, ShellBridge, Unsubscribe } from '../bridge/types'
import { useSettingsStore } from '../stores/settings'
import { useTaskStore } from '../stores/task'
import { zhCN } from '../texts/zh-CN'
import { panelTexts } from '../texts/fixed'
import { toast as showToast, type ToastKind } from './toast'
import { addPaths, defaultOutputDir, filterDropped, moveItem } from './fileList'
import {
  advanceRows,
  batchPosition,
  rowsAfterFailure,
  rowsAfterSuccess,
  startRows,
  type RowState,
} from './batch'

export interface PanelResult {
  status: 'done' | 'error'
  outputs: string[]
  msg: string
}

export interface PanelState {
  files: string[]
  outputDir: string
  outputName: string
  running: boolean
  progress: number
  message: string
  result: PanelResult | null
  isDesktop: boolean
  // State of each file of the last run, by path; files added since then have none.
  rows: Record<string, RowState>
}

export interface PanelDeps {
  bridge: ShellBridge
  toast: (text: string, kind?: ToastKind) => void
  isDesktop: boolean
  tasks: Pick<ReturnType<typeof useTaskStore>, 'startTask' | 'updateProgress' | 'finishTask'>
  settings: Pick<ReturnType<typeof useSettingsStore>, 'getOptions' | 'setOption'>
}

export function defaultPanelDeps(): PanelDeps {
  return {
    bridge: shellBridge,
    toast: (text, kind) => showToast(text, undefined, kind),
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
  return template.replace(/\{(\w+)\}/g, (whole, key: string) => (key in values ? String(values[key]) : whole))
}

export function createPanelController(feature: FeatureDef, deps: PanelDeps = defaultPanelDeps()) {
  const state = reactive<PanelState>({
    files: [],
    outputDir: '',
    outputName: '',
    running: false,
    progress: 0,
    message: '',
    result: null,
    isDesktop: deps.isDesktop,
    rows: {},
  })

  function addFiles(paths: readonly string[]) {
    state.files = addPaths(state.files, paths)
    state.outputDir = defaultOutputDir(state.outputDir, state.files)
  }

  async function chooseFiles(): Promise<string[]> {
    const picked = await deps.bridge.pickFiles({
      multiple: feature.multiple,
      filters: [{ name: feature.title, extensions: feature.accept.map((a) => a.replace(/^\./, '')) }],
    })
    if (picked.length > 0) addFiles(picked)
    return picked
  }

  function onDrop(paths: readonly string[]) {
    if (paths.length === 0) return
    addFiles(filterDropped(paths, feature.accept))
  }

  function moveFile(from: number, to: number) {
    if (state.running) return
    state.files = moveItem(state.files, from, to)
  }

  function removeFiles(paths: ReadonlySet<string>) {
    if (state.running) return
    state.files = state.files.filter((p) => !paths.has(p))
  }

  async function chooseDir() {
    const dir = await deps.bridge.pickDir()
    if (dir) state.outputDir = dir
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
    if (state.files.length < least) return fillIn(zhCN.panel.minFiles, { title: feature.title, n: least })
    if (!state.outputDir) return zhCN.toast.selectDir
    return ''
  }

  async function run() {
    if (state.running) return
    const reason = blocker()
    if (reason) {
      deps.toast(reason, 'error')
      return
    }
    const files = [...state.files]
    state.running = true
    state.progress = 0
    state.message = panelTexts.preparing
    state.result = null
    const setRows = (rows: readonly RowState[]) => {
      state.rows = Object.fromEntries(files.map((path, i) => [path, rows[i]]))
    }
    setRows(startRows(files.length, !!feature.joinsInputs))
    const currentRows = () => files.map((path) => state.rows[path])

    const task = deps.tasks.startTask(feature.id, files, state.outputDir)
    let unsubscribe: Unsubscribe | null = null
    const stopListening = () => {
      const fn = unsubscribe
      unsubscribe = null
      fn?.()
    }

    try {
      unsubscribe = await deps.bridge.onProgress((event: ProgressEvent) => {
        if (event.taskId !== feature.id) return
        state.progress = event.progress
        if (event.message) state.message = event.message
        const at = files.length > 1 ? batchPosition(event.message) : null
        if (at && at.total === files.length) setRows(advanceRows(currentRows(), at.index))
        // The error event's text is logged once, by the failure below, with its prefix.
        deps.tasks.updateProgress(task.id, event.progress, event.status === 'error' ? '' : event.message)
        if (event.status === 'done' || event.status === 'error') {
          state.running = false
          stopListening()
        }
      })

      const req: ConvertRequest = {
        feature: feature.id,
        input: files,
        outputDir: state.outputDir,
        options: plainOptions(deps.settings.getOptions(feature.id)),
      }
      const name = state.outputName.trim()
      if (name && feature.readsOutputName) req.outputName = name

      const result = await deps.bridge.convert(req)
      const text = result.log || zhCN.toast.done
      deps.tasks.finishTask(task.id, 'done', result.outputs, text)
      setRows(rowsAfterSuccess(files, result.outputs, result.files))
      state.result = { status: 'done', outputs: [...result.outputs], msg: text }
      state.message = text
      state.running = false
    } catch (err) {
      const error = errorText(err)
      const text = panelTexts.failedPrefix + error
      const failure = rowsAfterFailure(files, error)
      deps.tasks.finishTask(task.id, 'error', failure.written, text)
      setRows(failure.rows)
      state.result = { status: 'error', outputs: failure.written, msg: error }
      state.message = text
      deps.toast(text, 'error')
      state.running = false
    } finally {
      stopListening()
    }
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
      deps.toast(panelTexts.openDirFailed + errorText(err), 'error')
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
      deps.toast(panelTexts.openFileFailed + errorText(err), 'error')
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
    openOut,
    openFile,
  }
}

export type PanelController = ReturnType<typeof createPanelController>
