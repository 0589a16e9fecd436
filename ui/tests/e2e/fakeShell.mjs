// Stands in for the desktop shell so the desktop code path runs in chromium: the real bridge
// script the shell injects, over a fake message channel that answers at the shell's end with
// the reply text {ok, value | error} and delivers events the way the shell does. Calls are
// recorded in __calls; __emit sends an event.
import { readFileSync } from 'node:fs'

const bridgeScript = readFileSync(
  new URL('../../../src/shell/resources/bridge.js', import.meta.url),
  'utf8',
)

function fakeChannel() {
  const calls = []
  window.__calls = calls
  // Files handed to the page (dropped or picked) are on the disk; nothing else is.
  const onDisk = new Set()
  const emit = (event, payload) => {
    if (event === 'kestrova://drag-drop') payload.paths.forEach((p) => onDisk.add(p))
    return window.__KESTROVA_IPC_DELIVER__(event, payload)
  }
  window.__emit = emit
  const ok = (value) => Promise.resolve(JSON.stringify({ ok: true, value: value ?? null }))
  const fail = (error) => Promise.resolve(JSON.stringify({ ok: false, error }))
  const answer = (cmd, args) => {
    switch (cmd) {
      case 'app_version':
        return ok('9.0')
      case 'dialog_open': {
        const picked = args.directory ? ['/picked/out'] : ['/picked/in/a.pdf']
        picked.forEach((p) => onDisk.add(p))
        return ok(picked)
      }
      case 'fs_exists':
        return ok(args.paths.map((p) => onDisk.has(p)))
      case 'cmd_open_item':
        return args.path.startsWith('/missing') ? fail('No such file or directory') : ok(null)
      case 'cmd_convert': {
        const id = args.req.feature
        return new Promise((resolve) => {
          emit('convert-progress', {
            taskId: id,
            progress: 0,
            status: 'running',
            message: `开始转换：${id}`,
          })
          setTimeout(
            () =>
              emit('convert-progress', {
                taskId: id,
                progress: 10,
                status: 'running',
                message: '',
              }),
            50,
          )
          setTimeout(() => {
            if (args.req.input[0].endsWith('bad.pdf')) {
              emit('convert-progress', {
                taskId: id,
                progress: 0,
                status: 'error',
                message: 'not a PDF file',
              })
              resolve(fail('not a PDF file'))
              return
            }
            const out = `${args.req.outputDir}/${args.req.outputName ?? 'a'}.docx`
            emit('convert-progress', {
              taskId: id,
              progress: 100,
              status: 'done',
              message: `generated ${out}`,
            })
            resolve(ok({ outputs: [out], log: `generated ${out}` }))
          }, 150)
        })
      }
      default:
        return ok(null)
    }
  }
  window.webkit = {
    messageHandlers: {
      kestrova: {
        postMessage({ cmd, args }) {
          const parsed = JSON.parse(args)
          calls.push([cmd, parsed])
          return answer(cmd, parsed)
        },
      },
    },
  }
}

// The init script for page.addInitScript({ content }).
export function fakeShellScript() {
  return `(${fakeChannel.toString()})();\n${bridgeScript}`
}
