// The store's user accounts (administrators only).
import { cloud } from './client'

export interface StoreUser {
  id: number
  username: string
  role: string
}

export interface UserInput {
  username: string
  /** On update an empty text keeps the old password. */
  password: string
  role: string
}

export async function listUsers(): Promise<StoreUser[]> {
  const { data } = await cloud.get<StoreUser[] | null>('/users')
  return Array.isArray(data) ? data : []
}

export async function createUser(input: UserInput): Promise<void> {
  await cloud.post('/users', input)
}

export async function updateUser(id: number, input: UserInput): Promise<void> {
  await cloud.put(`/users/${id}`, input)
}

export async function deleteUser(id: number): Promise<void> {
  await cloud.delete(`/users/${id}`)
}
