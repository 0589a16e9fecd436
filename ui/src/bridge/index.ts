import { desktopBridge } from './desktop'
import { errorText, ipc, isDesktop, requireIpc } from './ipc'
import { previewBridge } from './preview'
import type { ShellBridge } from './types'

export type * from './types'
export { errorText, isDesktop }

function current(): ShellBridge {
  return isDesktop() ? desktopBridge : previewBridge
}

// Each call picks its implementation at the moment it is made.
export const shellBridge: ShellBridge = {
  pickFiles: (args) => current().pickFiles(args),
  pickDir: (args) => current().pickDir(args),
  openOutput: (path) => current().openOutput(path),
  convert: (req) => current().convert(req),
  onProgress: (cb) => current().onProgress(cb),
  cancel: (taskId) => current().cancel(taskId),
  exists: (paths) => current().exists(paths),
  thumbnails: (args) => current().thumbnails(args),
}

// Window and application commands of the shell; in preview mode they fail and callers ignore that.
export const shellWindow = {
  minimize: () => requireIpc().invoke('window_minimize'),
  toggleMaximize: () => requireIpc().invoke('window_toggle_maximize'),
  // force: closes even while a run goes on (the page has asked and cancelled it).
  close: (force = false) => requireIpc().invoke('window_close', force ? { force } : undefined),
  startDragging: () => requireIpc().invoke('window_start_dragging'),
}

export async function appVersion(): Promise<string> {
  const bridge = ipc()
  if (!bridge) throw new Error('no desktop shell')
  // The answer is the version text itself ("1.0" stays a string).
  const version = await bridge.invoke('app_version')
  if (typeof version !== 'string' || !version) throw new Error('bad version')
  return version
}
