import { ref } from 'vue'
import { ipc } from '../bridge/ipc'
import type { PanelController } from './panelController'

// Closing the window while a run goes on asks first; yes cancels every run, waits for them to
// clean up (a short while at most) and then closes.
export const CLOSE_REQUESTED_EVENT = 'kestrova://close-requested'
export const CANCEL_WAIT_MS = 3000
const POLL_MS = 50

export interface QuitDeps {
  running: () => PanelController[]
  close: (force: boolean) => Promise<unknown>
  waitMs?: number
}

export function createQuitGuard(deps: QuitDeps) {
  const asking = ref(false)

  // The close button: asks when something runs, else closes.
  async function requestClose() {
    if (deps.running().length > 0) asking.value = true
    else await deps.close(false)
  }

  async function confirmQuit() {
    asking.value = false
    const runs = deps.running()
    await Promise.all(runs.map((c) => c.cancel()))
    const until = Date.now() + (deps.waitMs ?? CANCEL_WAIT_MS)
    while (deps.running().length > 0 && Date.now() < until) {
      await new Promise((resolve) => setTimeout(resolve, POLL_MS))
    }
    await deps.close(true)
  }

  function keepRunning() {
    asking.value = false
  }

  // The shell asks when the window manager closes the window during a run.
  function listen(): () => void {
    const bridge = ipc()
    if (!bridge) return () => {}
    let stop: (() => void) | null = null
    let stopped = false
    bridge
      .listen(CLOSE_REQUESTED_EVENT, () => void requestClose())
      .then((fn) => {
        if (stopped) fn()
        else stop = fn
      })
      .catch(() => {})
    return () => {
      stopped = true
      stop?.()
    }
  }

  return { asking, requestClose, confirmQuit, keepRunning, listen }
}
