import { vi } from 'vitest'

// Puts a storage whose every call throws in place of window.localStorage; returns the undo.
export function breakStorage() {
  const own = Object.getOwnPropertyDescriptor(window, 'localStorage')
  const fail = (what: string) =>
    vi.fn(() => {
      throw new Error(what)
    })
  const broken = {
    getItem: fail('SecurityError'),
    setItem: fail('QuotaExceededError'),
    removeItem: fail('x'),
  }
  Object.defineProperty(window, 'localStorage', { configurable: true, value: broken })
  return {
    broken,
    restore() {
      if (own) Object.defineProperty(window, 'localStorage', own)
      else Reflect.deleteProperty(window, 'localStorage')
    },
  }
}
