import '@fontsource-variable/geist'
import './theme/style.css'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import { createTexts } from './texts'
import { initTheme } from './theme/theme'

// The theme goes on before anything is shown so that the first paint has the right colours.
initTheme()

const app = createApp(App)
app.use(createPinia())
app.use(createTexts())
app.mount('#root')
