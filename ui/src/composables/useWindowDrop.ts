import { onBeforeUnmount, onMounted } from 'vue'
import { DROP_EVENT } from '../bridge/dropRelay'

// Paths dropped anywhere on the window, for as long as the calling component is shown.
export function useWindowDrop(handle: (paths: string[]) => void) {
  function onDrop(event: Event) {
    const detail = (event as CustomEvent<unknown>).detail
    const paths = Array.isArray(detail) ? detail.filter((p): p is string => typeof p === 'string') : []
    if (paths.length > 0) handle(paths)
  }
  onMounted(() => window.addEventListener(DROP_EVENT, onDrop))
  onBeforeUnmount(() => window.removeEventListener(DROP_EVENT, onDrop))
}
