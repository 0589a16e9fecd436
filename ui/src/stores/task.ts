import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import type { FeatureId } from '../catalogue/features'

// partial: a run of several files where some failed and the others were written.
export type TaskStatus = 'running' | 'done' | 'partial' | 'error' | 'cancelled'

export interface TaskRecord {
  id: string
  feature: FeatureId
  files: string[]
  outputDir: string
  progress: number
  status: TaskStatus
  // The latest line worth showing, in the window's words.
  message: string
  log: string[]
  outputs: string[]
  // Hidden from the task area by the user.
  dismissed?: boolean
}

// crypto.randomUUID exists only in secure contexts; getRandomValues exists everywhere.
export function uuidV4(): string {
  const c = globalThis.crypto
  if (c && typeof c.randomUUID === 'function') {
    try {
      return c.randomUUID()
    } catch {
      // fall through to the manual form
    }
  }
  const bytes = new Uint8Array(16)
  if (c && typeof c.getRandomValues === 'function') c.getRandomValues(bytes)
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256)
  bytes[6] = (bytes[6] & 0x0f) | 0x40
  bytes[8] = (bytes[8] & 0x3f) | 0x80
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`
}

export const useTaskStore = defineStore('task', () => {
  const tasks = ref<TaskRecord[]>([])
  const activeLog = ref<string[]>([])
  // Per feature, the task whose log was cleared from that feature's log view.
  const clearedTask = ref<Record<string, string>>({})

  function find(id: string): TaskRecord | undefined {
    return tasks.value.find((t) => t.id === id)
  }

  function startTask(feature: FeatureId, files: string[], outputDir: string): TaskRecord {
    tasks.value.unshift({
      id: uuidV4(),
      feature,
      files: [...files],
      outputDir,
      progress: 0,
      status: 'running',
      message: '',
      log: [],
      outputs: [],
    })
    const task = tasks.value[0]
    activeLog.value = task.log
    return task
  }

  // message goes to the log as the back end wrote it; shown, when given, is what the task
  // area says.
  function updateProgress(id: string, progress: number, message: string, shown = '') {
    const task = find(id)
    if (!task) return
    task.progress = progress
    if (message) task.log.push(message)
    if (shown) task.message = shown
    activeLog.value = task.log
  }

  function finishTask(
    id: string,
    status: TaskStatus,
    outputs: string[],
    message: string,
    shown = '',
  ) {
    const task = find(id)
    if (!task) return
    task.status = status
    if (shown) task.message = shown
    if (status === 'done') task.progress = 100
    task.outputs = [...outputs]
    // The final event often carries the same text already: keep the last line once.
    if (message && task.log.at(-1) !== message) task.log.push(message)
    activeLog.value = task.log
  }

  // Without a feature: empties the active log. With one: hides that feature's newest log until
  // its next run.
  function clearLog(feature?: FeatureId) {
    activeLog.value = []
    const newest = feature && tasks.value.find((t) => t.feature === feature)
    if (newest) clearedTask.value[newest.feature] = newest.id
  }

  // The log of the feature's newest run (what its panel's log view shows).
  function logOf(feature: FeatureId): string[] {
    const newest = tasks.value.find((t) => t.feature === feature)
    return newest && clearedTask.value[feature] !== newest.id ? newest.log : []
  }

  const running = computed(() => tasks.value.filter((t) => t.status === 'running'))

  // Finished runs leave the task area; their panels keep their results.
  function dismiss(id: string) {
    const task = find(id)
    if (task && task.status !== 'running') task.dismissed = true
  }

  return {
    tasks,
    activeLog,
    running,
    startTask,
    updateProgress,
    finishTask,
    clearLog,
    logOf,
    dismiss,
  }
})
