#include "Mapeditpage.h"

TMapEditForm* MapEditForm = nullptr;

TMapEditForm::TMapEditForm() : TPageForm("MapEditForm", "Map Edit") {}

void TMapEditForm::ShowPage(int) { ShowCaptionPage(); }

void TMapEditForm::Open() { ShowCaptionPage(); }
