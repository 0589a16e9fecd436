import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { Component } from 'vue'
import { vi } from 'vitest'
import { createTexts } from '../../src/texts'
import type { KestrovaIpc } from '../../src/bridge/types'

export function mountWith(component: Component, props: Record<string, unknown> = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  return mount(component, { props, attachTo: document.body, global: { plugins: [pinia, createTexts()] } })
}

// A fake desktop shell: records commands, answers from a table, and lets the test fire events.
export function installFakeIpc(answers: Record<string, unknown> = {}) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>()
  const invoke = vi.fn(async (cmd: string, _args?: Record<string, unknown>) => {
    const answer = answers[cmd]
    if (answer instanceof Error) throw answer
    return typeof answer === 'function' ? (answer as (a: unknown) => unknown)(_args) : answer
  })
  const ipc: KestrovaIpc = {
    invoke,
    listen: vi.fn(async (event: string, cb: (payload: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set())
      listeners.get(event)!.add(cb)
      return () => listeners.get(event)!.delete(cb)
    }),
  }
  window.__KESTROVA_IPC__ = ipc
  return {
    ipc,
    invoke,
    fire: (event: string, payload: unknown) => [...(listeners.get(event) ?? [])].forEach((cb) => cb(payload)),
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    remove: () => {
      delete window.__KESTROVA_IPC__
    },
  }
}

export const flush = () => new Promise((r) => setTimeout(r, 0))
