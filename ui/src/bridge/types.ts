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

export type ProgressStatus = 'running' | 'done' | 'error'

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

export type Unsubscribe = () => void

// The five operations through which the interface reaches the desktop shell.
export interface ShellBridge {
  pickFiles(args: PickFilesArgs): Promise<string[]>
  pickDir(): Promise<string>
  openOutput(path: string): Promise<void>
  convert(req: ConvertRequest): Promise<ConvertResult>
  onProgress(cb: (event: ProgressEvent) => void): Promise<Unsubscribe>
}

// What the shell injects at document start.
export interface KestrovaIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, cb: (payload: unknown) => void): Promise<Unsubscribe>
}

declare global {
  interface Window {
    __KESTROVA_IPC__?: KestrovaIpc
  }
}
