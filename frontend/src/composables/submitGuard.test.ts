import { describe, expect, it } from 'vitest'
import { useSubmitGuard } from './submitGuard'

describe('useSubmitGuard', () => {
  it('runs one action at a time and frees the button afterwards, also after a failure', async () => {
    const guard = useSubmitGuard()
    let calls = 0
    let finish!: () => void
    const first = guard.run(() => {
      calls++
      return new Promise<string>((resolve) => (finish = () => resolve('saved')))
    })
    expect(guard.busy.value).toBe(true)
    expect(await guard.run(async () => calls++)).toBeUndefined()
    finish()
    expect(await first).toBe('saved')
    expect(calls).toBe(1)
    expect(guard.busy.value).toBe(false)

    await expect(guard.run(() => Promise.reject(new Error('gagal')))).rejects.toThrow('gagal')
    expect(guard.busy.value).toBe(false)
    expect(await guard.run(async () => 'again')).toBe('again')
  })
})
