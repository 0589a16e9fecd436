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
  pickDir: () => current().pickDir(),
  openOutput: (path) => current().openOutput(path),
  convert: (req) => current().convert(req),
  onProgress: (cb) => current().onProgress(cb),
}

// Window and application commands of the shell; in preview mode they fail and callers ignore that.
export const shellWindow = {
  minimize: () => requireIpc().invoke('window_minimize'),
  toggleMaximize: () => requireIpc().invoke('window_toggle_maximize'),
  close: () => requireIpc().invoke('window_close'),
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
