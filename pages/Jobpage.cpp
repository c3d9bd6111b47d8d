#include "Jobpage.h"

TJobForm* JobForm = nullptr;

TJobForm::TJobForm() : TPageForm("JobForm", "Job") {}

void TJobForm::ShowPage(int) { ShowCaptionPage(); }
