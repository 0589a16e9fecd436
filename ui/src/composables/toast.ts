import { reactive } from 'vue'

// Errors get their own icon and colour; everything else is plain news.
export type ToastKind = 'info' | 'error'

export interface ToastState {
  message: string
  kind: ToastKind
  visible: boolean
  timer: ReturnType<typeof setTimeout> | null
}

// Long enough to be read; an error stays longer, since it usually says what to do.
export const DEFAULT_TOAST_MS = 4000
export const ERROR_TOAST_MS = 7000

declare global {
  // eslint-disable-next-line no-var
  var __KORVI_TOAST_STATE__: ToastState | undefined
}

// One toast per page: a second copy of this module (another chunk) must share the same state.
function sharedState(): ToastState {
  if (!globalThis.__KORVI_TOAST_STATE__) {
    globalThis.__KORVI_TOAST_STATE__ = reactive<ToastState>({
      message: '',
      kind: 'info',
      visible: false,
      timer: null,
    })
  }
  return globalThis.__KORVI_TOAST_STATE__
}

export const toastState: ToastState = sharedState()

export function toast(
  message: string,
  durationMs: number = DEFAULT_TOAST_MS,
  kind: ToastKind = 'info',
): void {
  const state = sharedState()
  state.message = message
  state.kind = kind
  state.visible = true
  if (state.timer !== null) clearTimeout(state.timer)
  state.timer = setTimeout(() => {
    state.visible = false
    state.timer = null
  }, durationMs)
}
