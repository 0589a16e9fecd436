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

// Event payloads may come as JSON text or as an object, either bare or wrapped in {payload}.
export function unwrapPayload(raw: unknown): unknown {
  let value = raw
  for (let depth = 0; depth < 3; depth++) {
    if (typeof value === 'string') {
      try {
        value = JSON.parse(value)
      } catch {
        return value
      }
      continue
    }
    if (
      typeof value === 'object' &&
      value !== null &&
      'payload' in value &&
      !('taskId' in value) &&
      !('paths' in value)
    ) {
      value = (value as { payload: unknown }).payload
      continue
    }
    break
  }
  return value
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
