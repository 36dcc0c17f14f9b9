// Sign-in, registration and account calls of the cloud service.
import { cloud } from './client'

export { currentBaseUrl } from './client'

/** The answer of /login and /register; fields are checked by the caller. */
export interface SignInAnswer {
  access_token?: unknown
  user?: unknown
  tenant?: unknown
}

export interface Registration {
  store_name: string
  store_slug: string
  username: string
  password: string
}

export async function login(username: string, password: string, storeId: string): Promise<SignInAnswer> {
  return (await cloud.post<SignInAnswer>('/login', { username, password, store_id: storeId })).data
}

export async function register(form: Registration): Promise<SignInAnswer> {
  return (await cloud.post<SignInAnswer>('/register', { ...form })).data
}

export async function logout(): Promise<void> {
  await cloud.post('/logout')
}

/** The signed-in store's tenant record (unknown shape until checked). */
export async function tenantInfo(): Promise<unknown> {
  return (await cloud.get<unknown>('/tenant/info')).data
}

export async function changePassword(oldPassword: string, newPassword: string): Promise<void> {
  await cloud.post('/change-password', { old_password: oldPassword, new_password: newPassword })
}
