#pragma once
// The Manual Items Entry step shared by the request builder and the AT command composer:
// each keeps its own remembered values, preloads the dialog with them and stores them back
// when the operator confirms. An illegible card verification value ("X") is never kept.

#include "state/DialogValues.h"
#include "state/Operator.h"

void RunManualEntryStep(COperator& op, ManualEntryValues& remembered);
