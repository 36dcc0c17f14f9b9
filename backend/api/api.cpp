#include "backend/api/api.h"

namespace dagamora {

void API::Register(MethodRegistry& r) {
  r.Bind("api.API.Startup", this, &API::StartupFromPage);
  r.Bind("api.API.Login", this, &API::Login);
  r.Bind("api.API.GetUsers", this, &API::GetUsers);
  r.Bind("api.API.CreateUser", this, &API::CreateUser);
  r.Bind("api.API.UpdateUser", this, &API::UpdateUser);
  r.Bind("api.API.DeleteUser", this, &API::DeleteUser);
  r.Bind("api.API.ChangePassword", this, &API::ChangePassword);
  r.Bind("api.API.GetSettings", this, &API::GetSettings);
  r.Bind("api.API.UpdateSettings", this, &API::UpdateSettings);
  r.Bind("api.API.PerformBackup", this, &API::PerformBackup);
  r.Bind("api.API.CreateOrder", this, &API::CreateOrder);
  r.Bind("api.API.GetDailySales", this, &API::GetDailySales);
  r.Bind("api.API.GetDailyCashSales", this, &API::GetDailyCashSales);
  r.Bind("api.API.GetDailyPaymentCounts", this, &API::GetDailyPaymentCounts);
  r.Bind("api.API.GetMonthlySales", this, &API::GetMonthlySales);
  r.Bind("api.API.GetDetailedSales", this, &API::GetDetailedSales);
  r.Bind("api.API.GetVault", this, &API::GetVault);
  r.Bind("api.API.GetVaultTransactions", this, &API::GetVaultTransactions);
  r.Bind("api.API.AddCapital", this, &API::AddCapital);
  r.Bind("api.API.GetOpenSession", this, &API::GetOpenSession);
  r.Bind("api.API.OpenSession", this, &API::OpenSession);
  r.Bind("api.API.CloseSession", this, &API::CloseSession);
  r.Bind("api.API.GetAllSessions", this, &API::GetAllSessions);
  r.Bind("api.API.GetSessionSales", this, &API::GetSessionSales);
  r.Bind("api.API.GetCashierTransactions", this, &API::GetCashierTransactions);
  r.Bind("api.API.GetCashierBalance", this, &API::GetCashierBalance);
  r.Bind("api.API.PrintReceiptThermal", this, &API::PrintReceiptThermal);
  r.Bind("api.API.PrintSessionOpenReceipt", this, &API::PrintSessionOpenReceipt);
  r.Bind("api.API.PrintSessionCloseReceipt", this, &API::PrintSessionCloseReceipt);
  r.Bind("api.API.ListPrinters", this, &API::ListPrinters);
  r.Bind("api.API.TestPrint", this, &API::TestPrint);
  r.Bind("api.API.KickDrawer", this, &API::KickDrawer);
  r.Bind("api.API.GetProducts", this, &API::GetProducts);
  r.Bind("api.API.CreateProduct", this, &API::CreateProduct);
  r.Bind("api.API.UpdateProduct", this, &API::UpdateProduct);
  r.Bind("api.API.UpdateProductStock", this, &API::UpdateProductStock);
  r.Bind("api.API.DeleteProduct", this, &API::DeleteProduct);
  r.Bind("api.API.GetCategories", this, &API::GetCategories);
  r.Bind("api.API.GetStockMutations", this, &API::GetStockMutations);
  r.Bind("api.API.RecordStockMutation", this, &API::RecordStockMutation);
  r.Bind("api.API.BulkImportProducts", this, &API::BulkImportProducts);
  r.Bind("api.API.ImportExcel", this, &API::ImportExcel);
  r.Bind("api.API.SetCloudSession", this, &API::SetCloudSession);
  r.Bind("api.API.QueueOutboxOrder", this, &API::QueueOutboxOrder);
  r.Bind("api.API.GetOutboxStatus", this, &API::GetOutboxStatus);
  r.Bind("api.API.RetryOutboxOrder", this, &API::RetryOutboxOrder);
  r.Bind("api.API.DiscardOutboxOrder", this, &API::DiscardOutboxOrder);
}

Status API::StartupFromPage(Json) {
  return Status::Error("the shell context is set by the host and cannot be sent from the page");
}

Result<User> API::Login(std::string username, std::string password) {
  return services_.user_service->Login(username, password);
}

Result<std::vector<User>> API::GetUsers() { return services_.user_service->GetUsers(); }

Status API::CreateUser(User user) { return services_.user_service->CreateUser(std::move(user)); }

Status API::UpdateUser(User user) { return services_.user_service->UpdateUser(std::move(user)); }

Status API::DeleteUser(int64_t id) { return services_.user_service->DeleteUser(id); }

Status API::ChangePassword(int64_t user_id, std::string old_password, std::string new_password) {
  return services_.user_service->ChangePassword(user_id, old_password, new_password);
}

Result<Setting> API::GetSettings() { return services_.setting_service->GetSettings(); }

Status API::UpdateSettings(Setting setting) {
  return services_.setting_service->UpdateSettings(setting);
}

}  // namespace dagamora
