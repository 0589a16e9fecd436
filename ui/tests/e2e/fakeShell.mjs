// Stands in for the desktop shell's injected bridge, so the desktop code path runs in chromium.
// Events go out as JSON text, the way the shell may send them; calls are recorded in __calls.
export function fakeShellScript() {
  const listeners = new Map()
  const calls = []
  window.__calls = calls
  const emit = (event, payload) => {
    for (const cb of listeners.get(event) ?? []) cb(JSON.stringify(payload))
  }
  window.__emit = emit
  window.__KESTROVA_IPC__ = {
    invoke(cmd, args) {
      calls.push([cmd, args ?? null])
      switch (cmd) {
        case 'app_version':
          return Promise.resolve('9.8.7')
        case 'dialog_open':
          return Promise.resolve(args.directory ? ['/picked/out'] : ['/picked/in/a.pdf'])
        case 'cmd_open_item':
          return args.path.startsWith('/missing') ? Promise.reject('No such file or directory') : Promise.resolve(null)
        case 'cmd_convert': {
          const id = args.req.feature
          return new Promise((resolve, reject) => {
            emit('convert-progress', { taskId: id, progress: 0, status: 'running', message: `开始转换：${id}` })
            setTimeout(() => emit('convert-progress', { taskId: id, progress: 10, status: 'running', message: '' }), 50)
            setTimeout(() => {
              if (args.req.input[0].endsWith('bad.pdf')) {
                emit('convert-progress', { taskId: id, progress: 0, status: 'error', message: 'not a PDF file' })
                reject('not a PDF file')
                return
              }
              const out = `${args.req.outputDir}/${args.req.outputName ?? 'a'}.docx`
              emit('convert-progress', { taskId: id, progress: 100, status: 'done', message: `generated ${out}` })
              resolve({ outputs: [out], log: `generated ${out}` })
            }, 150)
          })
        }
        default:
          return Promise.resolve(null)
      }
    },
    listen(event, cb) {
      if (!listeners.has(event)) listeners.set(event, new Set())
      listeners.get(event).add(cb)
      return Promise.resolve(() => listeners.get(event).delete(cb))
    },
  }
}
