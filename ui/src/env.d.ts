/// <reference types="vite/client" />

declare const __KESTROVA_VERSION__: string

interface ImportMetaEnv {
  readonly VITE_KESTROVA_CONTACT_HANDLE?: string
}

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
