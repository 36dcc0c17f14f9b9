import { cloud } from './client'

/** True when the cloud service answers its health check within five seconds. */
export async function serviceAnswers(): Promise<boolean> {
  try {
    await cloud.get('/health', { timeout: 5000 })
    return true
  } catch {
    return false
  }
}
