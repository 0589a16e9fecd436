import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { Component } from 'vue'
import { vi } from 'vitest'
import { createTexts } from '../../src/texts'
import type { KestrovaIpc } from '../../src/bridge/types'
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'

// Vitest runs from ui/.
const bridgeScript = readFileSync(resolve(process.cwd(), '../src/shell/resources/bridge.js'), 'utf8')

export function mountWith(component: Component, props: Record<string, unknown> = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  return mount(component, { props, attachTo: document.body, global: { plugins: [pinia, createTexts()] } })
}

// A fake desktop shell behind the real bridge script the shell injects: the page talks to the
// same invoke/listen object, and the fake answers at the shell's end of the channel with the
// reply text {ok, value | error} and delivers events as the shell does. Records every command
// with the arguments the shell would receive.
export function installFakeIpc(answers: Record<string, unknown> = {}) {
  const invoke = vi.fn((cmd: string, args: Record<string, unknown>) => {
    const answer = answers[cmd]
    if (answer instanceof Error) throw answer
    return typeof answer === 'function' ? (answer as (a: unknown) => unknown)(args) : answer
  })
  const channel = {
    postMessage: async (message: { cmd: string; args: string }) => {
      try {
        const value = invoke(message.cmd, JSON.parse(message.args))
        return JSON.stringify({ ok: true, value: value ?? null })
      } catch (error) {
        return JSON.stringify({ ok: false, error: (error as Error).message })
      }
    },
  }
  // The script installs itself on the window it is given; a scratch object keeps the real
  // window's property deletable between tests.
  const scope: Record<string, unknown> = { webkit: { messageHandlers: { kestrova: channel } } }
  new Function('window', bridgeScript)(scope)
  const ipc = scope.__KESTROVA_IPC__ as KestrovaIpc
  const deliver = scope.__KESTROVA_IPC_DELIVER__ as (event: string, payload: unknown) => void
  const counts = new Map<string, number>()
  const listen = ipc.listen.bind(ipc)
  const counted: KestrovaIpc = {
    invoke: ipc.invoke.bind(ipc),
    listen: async (event, cb) => {
      counts.set(event, (counts.get(event) ?? 0) + 1)
      const stop = await listen(event, cb)
      let stopped = false
      return () => {
        if (!stopped) counts.set(event, (counts.get(event) ?? 1) - 1)
        stopped = true
        stop()
      }
    },
  }
  window.__KESTROVA_IPC__ = counted
  return {
    ipc: counted,
    invoke,
    fire: (event: string, payload: unknown) => deliver(event, payload),
    listenerCount: (event: string) => counts.get(event) ?? 0,
    remove: () => {
      delete window.__KESTROVA_IPC__
    },
  }
}

export const flush = () => new Promise((r) => setTimeout(r, 0))
