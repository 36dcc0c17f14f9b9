// One busy flag per save button: the button is disabled while its call runs,
// and a second press in the meantime (a double click, Enter after a click)
// is ignored instead of sending the call twice.
import { ref, type Ref } from 'vue'

export interface SubmitGuard {
  /** True while the guarded action runs; bind it to the button's `disabled`. */
  busy: Ref<boolean>
  /** Runs `action` unless one is running; answers undefined when refused. */
  run<T>(action: () => Promise<T>): Promise<T | undefined>
}

export function useSubmitGuard(): SubmitGuard {
  const busy = ref(false)
  async function run<T>(action: () => Promise<T>): Promise<T | undefined> {
    if (busy.value) return undefined
    busy.value = true
    try {
      return await action()
    } finally {
      busy.value = false
    }
  }
  return { busy, run }
}
