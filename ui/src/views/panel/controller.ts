import { reactive, toRaw } from 'vue'
import type { FeatureDef, OptionValue } from '../../catalogue/features'
import { errorText, isDesktop as detectDesktop, shellBridge } from '../../bridge'
import type { ConvertRequest, ProgressEvent, ShellBridge, Unsubscribe } from '../../bridge/types'
import { useSettingsStore } from '../../stores/settings'
import { useTaskStore } from '../../stores/task'
import { zhCN } from '../../texts/zh-CN'
import { panelTexts } from '../../texts/fixed'
import { toast as showToast } from '../toast'
import { defaultOutputDir, filterDropped } from './files'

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
}

export interface PanelDeps {
  bridge: ShellBridge
  toast: (text: string) => void
  isDesktop: boolean
  tasks: Pick<ReturnType<typeof useTaskStore>, 'startTask' | 'updateProgress' | 'finishTask'>
  settings: Pick<ReturnType<typeof useSettingsStore>, 'getOptions' | 'setOption'>
}

export function defaultPanelDeps(): PanelDeps {
  return {
    bridge: shellBridge,
    toast: (text) => showToast(text),
    isDesktop: detectDesktop(),
    tasks: useTaskStore(),
    settings: useSettingsStore(),
  }
}

// Plain copies: the shell serialises the request, and reactive proxies must not reach it.
function plainOptions(options: Record<string, OptionValue>): Record<string, OptionValue> {
  return { ...toRaw(options) }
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
  })

  function applyDefaultDir() {
    state.outputDir = defaultOutputDir(state.outputDir, state.files)
  }

  async function chooseFiles(): Promise<string[]> {
    const picked = await deps.bridge.pickFiles({
      multiple: feature.multiple,
      filters: [{ name: feature.title, extensions: feature.accept.map((a) => a.replace(/^\./, '')) }],
    })
    if (picked.length > 0) {
      state.files = [...picked]
      applyDefaultDir()
    }
    return picked
  }

  function onDrop(paths: readonly string[]) {
    if (paths.length === 0) return
    state.files = filterDropped(paths, feature.accept)
    applyDefaultDir()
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

  async function run() {
    if (state.files.length === 0) {
      deps.toast(zhCN.toast.selectFile)
      return
    }
    if (!state.outputDir) {
      deps.toast(zhCN.toast.selectDir)
      return
    }
    state.running = true
    state.progress = 0
    state.message = panelTexts.preparing
    state.result = null

    const task = deps.tasks.startTask(feature.id, [...state.files], state.outputDir)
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
        deps.tasks.updateProgress(task.id, event.progress, event.message)
        if (event.status === 'done' || event.status === 'error') {
          state.running = false
          stopListening()
        }
      })

      const req: ConvertRequest = {
        feature: feature.id,
        input: [...state.files],
        outputDir: state.outputDir,
        options: plainOptions(deps.settings.getOptions(feature.id)),
      }
      const name = state.outputName.trim()
      if (name) req.outputName = name

      const result = await deps.bridge.convert(req)
      const text = result.log || zhCN.toast.done
      deps.tasks.finishTask(task.id, 'done', result.outputs, text)
      state.result = { status: 'done', outputs: [...result.outputs], msg: text }
      state.message = text
      state.running = false
    } catch (err) {
      const text = panelTexts.failedPrefix + errorText(err)
      deps.tasks.finishTask(task.id, 'error', [], text)
      state.result = { status: 'error', outputs: [], msg: text }
      state.message = text
      deps.toast(text)
      state.running = false
    } finally {
      stopListening()
    }
  }

  async function openOut() {
    if (!state.outputDir) {
      deps.toast(zhCN.toast.selectDir)
      return
    }
    if (!state.isDesktop) {
      deps.toast(panelTexts.openDirPreview)
      return
    }
    try {
      await deps.bridge.openOutput(state.outputDir)
    } catch (err) {
      deps.toast(panelTexts.openDirFailed + errorText(err))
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
      deps.toast(panelTexts.openFileFailed + errorText(err))
    }
  }

  return { feature, state, chooseFiles, onDrop, chooseDir, optionValue, setOption, run, openOut, openFile }
}

export type PanelController = ReturnType<typeof createPanelController>
