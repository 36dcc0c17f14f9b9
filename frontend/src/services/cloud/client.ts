// The one HTTP client of the cloud service. Every screen reaches the service
// through it, so the base URL, the token and the 401 rule live only here.
import axios, { type AxiosError } from 'axios'
import { StorageKey, readRecord, readText, removeKeys } from '@/lib/storage'
import { resolveBaseUrl } from '../baseUrl'
import { isDesktopHost } from '../host'
import { setCloudSession } from '../outbox'

/** Base URL for the next request; the stored api_url counts only inside the desktop window. */
export function currentBaseUrl(): string {
  return resolveBaseUrl({
    mode: import.meta.env.MODE,
    cloudUrl: import.meta.env.VITE_CLOUD_URL,
    storedApiUrl: isDesktopHost() ? readText(StorageKey.apiUrl) : null,
  })
}

// Callers sending files must set 'Content-Type': 'multipart/form-data' on the
// request: with the JSON default, axios would turn a FormData into JSON.
export const cloud = axios.create({
  headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
})

cloud.interceptors.request.use(
  (config) => {
    config.baseURL = currentBaseUrl()
    const token = readText(StorageKey.authToken)
    if (token) config.headers.set('Authorization', `Bearer ${token}`)
    return config
  },
  undefined,
  // Synchronous, so the token is attached before the caller's next statement
  // runs: sign-out sends /logout and clears storage right after.
  { synchronous: true },
)

cloud.interceptors.response.use(undefined, (error: AxiosError) => {
  // A 401 from /login is a wrong password, which the login screen reports;
  // anywhere else the token is no longer accepted.
  if (error.response?.status === 401 && !(error.config?.url ?? '').includes('/login')) {
    // The desktop host must stop sending this user's kept sales with the token too.
    const userId = readRecord<{ id?: unknown }>(StorageKey.user)?.id
    if (isDesktopHost() && typeof userId === 'number') {
      setCloudSession(currentBaseUrl(), '', userId).catch((failure) => console.error('Gagal mengabari aplikasi desktop:', failure))
    }
    removeKeys(StorageKey.authToken, StorageKey.user, StorageKey.tenant, StorageKey.storeId)
    window.location.replace('/')
  }
  return Promise.reject(error)
})

/** The service's `message` from a failed call, or an empty text. */
export function serviceMessage(failure: unknown): string {
  if (!axios.isAxiosError(failure)) return ''
  const message = (failure.response?.data as { message?: unknown } | undefined)?.message
  return typeof message === 'string' ? message : ''
}
