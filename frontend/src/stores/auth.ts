import { defineStore } from 'pinia'
import { ref } from 'vue'
import axios from 'axios'
import { StorageKey, readRecord, readText, removeKeys, writeRecord, writeText } from '@/lib/storage'
import * as authCalls from '@/services/cloud/auth'
import { serviceMessage } from '@/services/cloud/failure'
import { getSettings } from '@/services/cloud/settings'
import { outboxAvailable, setCloudSession } from '@/services/outbox'

export interface User {
  id: number
  username: string
  role: string
}

export interface Tenant {
  name?: string
  slug?: string
  address?: string
  phone?: string
  receipt_text?: string
}

export interface AuthResult {
  success: boolean
  message?: string
}

const SERVER_FAULT = 'Terjadi kesalahan pada server'

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
}

function isUnauthorized(failure: unknown): boolean {
  return axios.isAxiosError(failure) && failure.response?.status === 401
}

/**
 * Inside the desktop window, hands the host the session it sends this user's
 * kept sales with; an empty token makes it forget that user's session.
 */
function tellHost(userId: number | undefined, token: string): void {
  if (!outboxAvailable() || typeof userId !== 'number') return
  setCloudSession(authCalls.currentBaseUrl(), token, userId).catch((failure) =>
    console.error('Gagal menyerahkan sesi ke aplikasi desktop:', failure),
  )
}

export const useAuthStore = defineStore('auth', () => {
  /** Signed-in user ({ id, username, role }), or null. */
  const user = ref<User | null>(readRecord<User>(StorageKey.user))
  /** The store's tenant record, or null. */
  const tenant = ref<Tenant | null>(readRecord<Tenant>(StorageKey.tenant))
  /** The cashier shift open now; only the point-of-sale screen sets it. */
  const currentSession = ref<unknown>(null)
  /** Last known vault balance in rupiah; set by the point-of-sale screen. */
  const vaultBalance = ref(0)
  /** False only when the store's settings say cash_drawer_enabled false. */
  const cashDrawerEnabled = ref(true)
  /** Whether a bearer token is held. */
  const isAuthenticated = ref(Boolean(readText(StorageKey.authToken)))
  /** Bumped by the shell to ask the point-of-sale screen for the shift-open dialog. */
  const triggerSessionOpen = ref(0)
  /** Bumped by the shell to ask for the shift-close dialog. */
  const triggerSessionClose = ref(0)
  /** Why the page signed the user out by itself; the login screen shows it. */
  const signOutNotice = ref('')

  function setAuth(nextUser: User, nextTenant: Tenant | null, token: string): void {
    writeText(StorageKey.authToken, token)
    writeRecord(StorageKey.user, nextUser)
    writeRecord(StorageKey.tenant, nextTenant)
    user.value = nextUser
    tenant.value = nextTenant
    isAuthenticated.value = true
    tellHost(nextUser.id, token)
  }

  /** Hands the host the stored session again, e.g. after the cloud address changed. */
  function announceSession(): void {
    const token = readText(StorageKey.authToken)
    if (token && user.value) tellHost(user.value.id, token)
  }

  async function authenticate(username: string, password: string, storeId: string): Promise<AuthResult> {
    let answer: authCalls.SignInAnswer
    try {
      answer = await authCalls.login(username, password, storeId)
    } catch (failure) {
      if (axios.isAxiosError(failure) && failure.response) {
        return { success: false, message: serviceMessage(failure) || SERVER_FAULT }
      }
      return {
        success: false,
        message:
          `Tidak bisa terhubung ke ${authCalls.currentBaseUrl()}. Periksa: backend aktif, URL API benar ` +
          '(rebuild app desktop jika perlu), firewall/SSL, dan CORS di server.',
      }
    }
    // An answer without a token or user must not leave "undefined" in storage
    // and a half-signed-in page behind.
    if (!answer || typeof answer.access_token !== 'string' || !answer.access_token || !isRecord(answer.user)) {
      return { success: false, message: SERVER_FAULT }
    }
    setAuth(answer.user as unknown as User, isRecord(answer.tenant) ? answer.tenant : null, answer.access_token)
    writeText(StorageKey.storeId, storeId)
    return { success: true }
  }

  function clearSession(): void {
    tellHost(user.value?.id, '')
    user.value = null
    tenant.value = null
    currentSession.value = null
    isAuthenticated.value = false
    removeKeys(StorageKey.authToken, StorageKey.user, StorageKey.tenant)
  }

  async function logout(): Promise<void> {
    try {
      await authCalls.logout()
    } catch (failure) {
      console.error('Logout gagal:', failure)
    }
    clearSession()
  }

  /**
   * Signs out at once, without waiting for the service: used when the page
   * cannot serve the signed-in user. The token is still revoked.
   */
  function dismiss(notice: string): void {
    const revoke = authCalls.logout()
    clearSession()
    signOutNotice.value = notice
    revoke.catch((failure) => console.error('Logout gagal:', failure))
  }

  function signedInWithToken(): boolean {
    return isAuthenticated.value && Boolean(readText(StorageKey.authToken))
  }

  async function refreshTenant(): Promise<void> {
    if (!signedInWithToken()) return
    try {
      const data = await authCalls.tenantInfo()
      // A sign-out while the request ran must not bring the record back.
      if (isAuthenticated.value && isRecord(data) && Object.keys(data).length > 0) {
        tenant.value = data
        writeRecord(StorageKey.tenant, data)
      }
    } catch (failure) {
      if (isUnauthorized(failure)) clearSession()
      else console.error('Gagal memuat data toko:', failure)
    }
  }

  async function refreshSettings(): Promise<void> {
    if (!signedInWithToken()) return
    try {
      const data: { cash_drawer_enabled?: unknown } | undefined = await getSettings()
      if (!isAuthenticated.value) return
      cashDrawerEnabled.value = data?.cash_drawer_enabled !== false
    } catch (failure) {
      if (isUnauthorized(failure)) clearSession()
      else console.error('Gagal memuat pengaturan:', failure)
    }
  }

  // A page started with a stored token: the host has forgotten it since the
  // window opened.
  announceSession()

  return {
    user,
    tenant,
    currentSession,
    vaultBalance,
    cashDrawerEnabled,
    isAuthenticated,
    triggerSessionOpen,
    triggerSessionClose,
    signOutNotice,
    setAuth,
    announceSession,
    authenticate,
    clearSession,
    logout,
    dismiss,
    refreshTenant,
    refreshSettings,
  }
})
