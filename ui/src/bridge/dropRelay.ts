import { ipc } from './ipc'
import type { Unsubscribe } from './types'

export const DROP_EVENT = 'kestrova:drop'
const SHELL_DROP = 'kestrova://drag-drop'

function droppedPaths(payload: unknown): string[] {
  const paths = (payload as { paths?: unknown } | null)?.paths
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === 'string') : []
}

// Turns the shell's drop notifications into the window event kestrova:drop. Enter, over and
// leave are not needed by anyone, so only the drop is subscribed. Returns the stop function.
export function installDropRelay(): Unsubscribe {
  const bridge = ipc()
  if (!bridge) return () => {}
  let stopped = false
  let unlisten: Unsubscribe | null = null
  bridge
    .listen(SHELL_DROP, ({ payload }) => {
      if (stopped) return
      window.dispatchEvent(new CustomEvent<string[]>(DROP_EVENT, { detail: droppedPaths(payload) }))
    })
    .then((fn) => {
      if (stopped) fn()
      else unlisten = fn
    })
    .catch(() => {})
  return () => {
    stopped = true
    unlisten?.()
    unlisten = null
  }
}
