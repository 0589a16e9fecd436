// Keeps Tab inside a dialog while it is open: past the last control comes the first again.
export function trapTab(container: HTMLElement | null, event: KeyboardEvent) {
  const focusable = [
    ...(container?.querySelectorAll<HTMLElement>('button:not(:disabled), input:not(:disabled)') ??
      []),
  ]
  if (focusable.length === 0) return
  const first = focusable[0]
  const last = focusable[focusable.length - 1]
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault()
    last.focus()
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault()
    first.focus()
  }
}
