import { requireIpc } from './ipc'
import type {
  ConvertRequest,
  ConvertResult,
  PickDirArgs,
  PageThumbnail,
  PageThumbnails,
  PickFilesArgs,
  ProgressEvent,
  ShellBridge,
  ThumbnailArgs,
  Unsubscribe,
} from './types'

function asPathList(result: unknown): string[] {
  if (Array.isArray(result)) return result.filter((p): p is string => typeof p === 'string')
  if (typeof result === 'string') return [result]
  return []
}

function asProgressEvent(value: unknown): ProgressEvent | null {
  if (typeof value !== 'object' || value === null) return null
  const e = value as Record<string, unknown>
  return {
    taskId: String(e.taskId ?? ''),
    progress: typeof e.progress === 'number' ? e.progress : Number(e.progress) || 0,
    status: (e.status as ProgressEvent['status']) ?? 'running',
    message: typeof e.message === 'string' ? e.message : '',
  }
}

function asThumbnails(value: unknown): PageThumbnails {
  const v = (value ?? {}) as { pageCount?: unknown; pages?: unknown }
  const pages = Array.isArray(v.pages) ? v.pages : []
  return {
    pageCount: typeof v.pageCount === 'number' ? v.pageCount : 0,
    pages: pages.filter(
      (p): p is PageThumbnail =>
        typeof p === 'object' &&
        p !== null &&
        typeof p.page === 'number' &&
        typeof p.src === 'string' &&
        p.src.startsWith('data:image/png;base64,'),
    ),
  }
}

export const desktopBridge: ShellBridge = {
  async pickFiles({ multiple, filters }: PickFilesArgs) {
    const result = await requireIpc().invoke('dialog_open', {
      multiple,
      directory: false,
      filters: filters.map((f) => ({ name: f.name, extensions: [...f.extensions] })),
    })
    return asPathList(result)
  },

  async pickDir(args?: PickDirArgs) {
    const result = await requireIpc().invoke('dialog_open', {
      multiple: false,
      directory: true,
      ...(args?.currentFolder ? { currentFolder: args.currentFolder } : {}),
    })
    if (typeof result === 'string') return result
    // The shell answers with a list; a folder dialog gives at most one entry.
    if (Array.isArray(result) && typeof result[0] === 'string') return result[0]
    return ''
  },

  async openOutput(path: string) {
    await requireIpc().invoke('cmd_open_item', { path })
  },

  async convert(req: ConvertRequest) {
    const answer = await requireIpc().invoke('cmd_convert', { req })
    const r = (answer ?? {}) as Partial<ConvertResult>
    const result: ConvertResult = {
      outputs: asPathList(r.outputs),
      log: typeof r.log === 'string' ? r.log : '',
    }
    if (Array.isArray(r.files)) result.files = r.files
    return result
  },

  async cancel(taskId: string) {
    const answer = (await requireIpc().invoke('cmd_cancel', { taskId })) as {
      cancelled?: unknown
    } | null
    return answer?.cancelled === true
  },

  async exists(paths: readonly string[]) {
    const answer = await requireIpc().invoke('fs_exists', { paths: [...paths] })
    return Array.isArray(answer) ? paths.map((_, i) => answer[i] === true) : paths.map(() => true)
  },

  async thumbnails(args: ThumbnailArgs) {
    return asThumbnails(await requireIpc().invoke('pdf_thumbnails', { ...args }))
  },

  async onProgress(cb: (event: ProgressEvent) => void): Promise<Unsubscribe> {
    return requireIpc().listen('convert-progress', ({ payload }) => {
      const event = asProgressEvent(payload)
      if (event) cb(event)
    })
  },
}
