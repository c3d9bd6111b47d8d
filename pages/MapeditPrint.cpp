#include "Mapeditpage.h"

void TMapEditForm::PrintButtonClick(QObject*) {}
