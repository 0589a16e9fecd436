import { onMounted, ref } from 'vue'
import { appVersion } from '../bridge'
import { APP_VERSION } from '../config'

// The shown version starts at the built-in one; the shell's answer replaces it when there is one.
export function useAppVersion() {
  const version = ref(APP_VERSION)
  onMounted(() => {
    appVersion()
      .then((v) => {
        version.value = v
      })
      .catch(() => {})
  })
  return version
}
