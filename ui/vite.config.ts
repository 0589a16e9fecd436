import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'
import { productVersion } from './scripts/product-version.mjs'

// Relative asset paths so the bundle works from the shell's own scheme as well as from http.
export default defineConfig({
  base: './',
  plugins: [vue(), tailwindcss()],
  clearScreen: false,
  define: {
    __VUE_I18N_FULL_INSTALL__: true,
    __VUE_I18N_LEGACY_API__: false,
    __INTLIFY_PROD_DEVTOOLS__: false,
    __VUE_PROD_DEVTOOLS__: false,
    __KESTROVA_VERSION__: JSON.stringify(productVersion()),
  },
  server: {
    port: 1420,
    strictPort: true,
  },
  preview: {
    host: '127.0.0.1',
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    // The shell embeds the bundle; inline nothing remote and keep file names stable for its MIME table.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1024,
  },
})
