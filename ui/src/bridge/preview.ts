import { previewTexts } from '../texts/fixed'
import { CANCELLED_TEXT } from '../texts/backendTexts'
import type {
  ConvertRequest,
  ConvertResult,
  PickFilesArgs,
  ProgressEvent,
  ShellBridge,
  Unsubscribe,
} from './types'

export const PREVIEW_TICK_MS = 280
export const PREVIEW_FAIL_MS = 200
const SIMULATED = new Set(['pdf2word', 'pdf2excel', 'pdf2ppt', 'cad2pdf', 'pdfsplit', 'pdfmerge'])

export function acceptAttribute(filters: PickFilesArgs['filters']): string {
  return filters
    .flatMap((f) => f.extensions)
    .map((ext) => (ext.startsWith('.') ? ext : `.${ext}`))
    .join(',')
}

// Simulates the shell in a plain browser so that every screen can be exercised without the back end.
export function createPreviewBridge(): ShellBridge {
  const listeners = new Set<(event: ProgressEvent) => void>()
  // The simulated runs, by task id, and the way each one is stopped.
  const running = new Map<string, () => void>()
  // Paths the simulated shell has "seen": picked in its dialog or written by a run.
  const known = new Set<string>()

  function emit(event: ProgressEvent) {
    for (const cb of [...listeners]) cb(event)
  }

  return {
    pickFiles({ multiple, filters }: PickFilesArgs) {
      return new Promise<string[]>((resolve) => {
        const input = document.createElement('input')
        input.type = 'file'
        input.multiple = multiple
        input.accept = acceptAttribute(filters)
        input.style.display = 'none'
        let settled = false
        const finish = (names: string[]) => {
          if (settled) return
          settled = true
          input.remove()
          resolve(names)
        }
        input.addEventListener('change', () => {
          const names = Array.from(input.files ?? [], (f) => f.name)
          names.forEach((n) => known.add(n))
          finish(names)
        })
        input.addEventListener('cancel', () => finish([]))
        document.body.appendChild(input)
        input.click()
      })
    },

    async pickDir() {
      return previewTexts.outputDir
    },

    async openOutput() {},

    async cancel(taskId: string) {
      const stop = running.get(taskId)
      stop?.()
      return stop !== undefined
    },

    async exists(paths: readonly string[]) {
      return paths.map((p) => known.has(p))
    },

    // A browser has no way to read the chosen file's pages.
    async thumbnails() {
      throw new Error(previewTexts.thumbnails)
    },

    async onProgress(cb: (event: ProgressEvent) => void): Promise<Unsubscribe> {
      listeners.add(cb)
      return () => {
        listeners.delete(cb)
      }
    },

    convert(req: ConvertRequest): Promise<ConvertResult> {
      const feature = String(req.feature)
      if (!SIMULATED.has(feature)) {
        return new Promise((_, reject) =>
          setTimeout(() => reject(new Error(previewTexts.unsupported(feature))), PREVIEW_FAIL_MS),
        )
      }
      return new Promise((resolve, reject) => {
        let counter = 0
        running.set(feature, () => {
          clearInterval(timer)
          running.delete(feature)
          emit({ taskId: feature, progress: counter, status: 'cancelled', message: CANCELLED_TEXT })
          reject(new Error(CANCELLED_TEXT))
        })
        const timer = setInterval(() => {
          counter += 20
          const progress = Math.min(counter, 100)
          const done = counter >= 100
          emit({
            taskId: feature,
            progress,
            status: done ? 'done' : 'running',
            message: done ? previewTexts.done : `${previewTexts.running}${progress}%`,
          })
          if (done) {
            clearInterval(timer)
            running.delete(feature)
            req.input.forEach((p) => known.add(p))
            const result: ConvertResult = { outputs: [...req.input], log: previewTexts.log }
            if (req.input.length > 1)
              result.files = req.input.map((input) => ({ input, outputs: [input] }))
            resolve(result)
          }
        }, PREVIEW_TICK_MS)
      })
    },
  }
}

export const previewBridge = createPreviewBridge()
