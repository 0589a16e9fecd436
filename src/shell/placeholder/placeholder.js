// Stands in for the real interface until it is built: shows that the page loads as a module,
// reaches the shell, keeps local storage and receives dropped files.
const ipc = window.__KESTROVA_IPC__;
const show = (id, text) => {
  document.getElementById(id).textContent = text;
};

const launches = Number(localStorage.getItem('kestrova.placeholder.launches') || 0) + 1;
localStorage.setItem('kestrova.placeholder.launches', String(launches));
show('launches', `第 ${launches} 次启动`);

if (!ipc) {
  show('channel', '不可用（不在桌面外壳中）');
} else {
  show('channel', '已连接');
  ipc.invoke('app_version').then(
    (version) => show('version', version),
    (error) => show('version', `错误：${error}`),
  );
  ipc.listen('kestrova://drag-drop', ({ payload }) => show('drop', payload.paths.join('\n')));

  const bar = document.getElementById('titlebar');
  bar.addEventListener('mousedown', (event) => {
    if (event.button === 0 && !event.target.closest('button')) {
      ipc.invoke('window_start_dragging');
    }
  });
  bar.addEventListener('dblclick', (event) => {
    if (!event.target.closest('button')) ipc.invoke('window_toggle_maximize');
  });
  document.getElementById('minimize').onclick = () => ipc.invoke('window_minimize');
  document.getElementById('maximize').onclick = () => ipc.invoke('window_toggle_maximize');
  document.getElementById('close').onclick = () => ipc.invoke('window_close');
}
