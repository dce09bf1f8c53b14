#include "app/Console.h"

// The transport radios' handlers. For now a handler only records the selection; the
// request subsystem adds each radio's effect on the fields and enabled flags.
void CConsole::RunRadioHandler(int radioId) { m_state.SetSelectedTransport(radioId); }
