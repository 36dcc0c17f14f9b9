// Texts of failed cloud calls for the screens.
import axios from 'axios'
import { serviceMessage } from './client'

export { serviceMessage }

/** The service's `message`, else the transport's own text. */
export function failureText(failure: unknown): string {
  const message = serviceMessage(failure)
  if (message) return message
  if (axios.isAxiosError(failure) || failure instanceof Error) return failure.message
  return String(failure)
}

/** Whether the failure is an answer with this HTTP status. */
export function hasStatus(failure: unknown, status: number): boolean {
  return axios.isAxiosError(failure) && failure.response?.status === status
}

/** A 404 whose body says the store still needs setting up. */
export function needsSetup(failure: unknown): boolean {
  if (!hasStatus(failure, 404) || !axios.isAxiosError(failure)) return false
  return (failure.response?.data as { needs_setup?: unknown } | undefined)?.needs_setup === true
}
