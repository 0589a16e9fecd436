import type { FeatureId, OptionValue } from '../catalogue/features'

export interface ConvertRequest {
  feature: FeatureId | string
  input: string[]
  outputDir: string
  outputName?: string
  options?: Record<string, OptionValue>
}

export interface ConvertResult {
  outputs: string[]
  log: string
  // Runs with several inputs: each input with the outputs made from it, in input order.
  files?: { input: string; outputs: string[] }[]
}

export type ProgressStatus = 'running' | 'done' | 'error' | 'cancelled'

export interface ProgressEvent {
  taskId: string
  progress: number
  status: ProgressStatus
  message: string
}

export interface FileFilter {
  name: string
  extensions: string[]
}

export interface PickFilesArgs {
  multiple: boolean
  filters: FileFilter[]
}

// Where a dialog opens; the system's choice when empty.
export interface PickDirArgs {
  currentFolder?: string
}

export type Unsubscribe = () => void

// Pages first..first+count-1 of a PDF the user chose, their longer side `size` pixels; count 0
// asks for the page count alone.
export interface ThumbnailArgs {
  path: string
  first: number
  count: number
  size: number
}

export interface PageThumbnail {
  page: number
  width: number
  height: number
  src: string // a PNG data URL
}

export interface PageThumbnails {
  pageCount: number
  pages: PageThumbnail[]
}

// The operations through which the interface reaches the desktop shell.
export interface ShellBridge {
  pickFiles(args: PickFilesArgs): Promise<string[]>
  pickDir(args?: PickDirArgs): Promise<string>
  openOutput(path: string): Promise<void>
  convert(req: ConvertRequest): Promise<ConvertResult>
  onProgress(cb: (event: ProgressEvent) => void): Promise<Unsubscribe>
  // Asks the running conversion of this task id to stop; true when one was running.
  cancel(taskId: string): Promise<boolean>
  // For each path, whether something exists there now.
  exists(paths: readonly string[]): Promise<boolean[]>
  // Small pictures of a chosen PDF's pages; rejects with the back end's text.
  thumbnails(args: ThumbnailArgs): Promise<PageThumbnails>
}

// What a listener receives for each event the shell delivers (src/shell/resources/bridge.js):
// the payload is the event's JSON value, already parsed.
export interface IpcEvent<T = unknown> {
  event: string
  id: number
  payload: T
}

// What the shell injects at document start. invoke resolves with the command's JSON answer,
// parsed once by the bridge, and rejects with the error text.
export interface KestrovaIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, cb: (event: IpcEvent) => void): Promise<Unsubscribe>
}

declare global {
  interface Window {
    __KESTROVA_IPC__?: KestrovaIpc
  }
}
