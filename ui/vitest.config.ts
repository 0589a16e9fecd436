import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { productVersion } from './scripts/product-version.mjs'

export default defineConfig({
  plugins: [vue()],
  define: { __KESTROVA_VERSION__: JSON.stringify(productVersion()) },
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.ts'],
    restoreMocks: true,
  },
})
