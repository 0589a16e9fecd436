import type { KestrovaIpc } from './types'

export function ipc(): KestrovaIpc | undefined {
  return typeof window !== 'undefined' ? window.__KESTROVA_IPC__ : undefined
}

// The page runs inside the desktop shell when the shell's bridge object is present.
export function isDesktop(): boolean {
  return ipc() !== undefined && ipc() !== null
}

export function requireIpc(): KestrovaIpc {
  const bridge = ipc()
  if (!bridge) throw new Error('desktop bridge unavailable')
  return bridge
}

export function errorText(err: unknown): string {
  if (typeof err === 'string') return err
  if (err instanceof Error) return err.message
  if (typeof err === 'object' && err !== null && 'message' in err) {
    const message = (err as { message: unknown }).message
    if (typeof message === 'string') return message
  }
  try {
    const json = JSON.stringify(err)
    if (json !== undefined) return json
  } catch {
    // fall back to the plain form below
  }
  return String(err)
}
