// The host's event ledger, a C interface of its own, through which the performance logger
// writes its records.
#pragma once

// The host's event ledger, opaque to the core.
struct libledger_context;

// The ledger's table of functions. The core calls only the first.
struct libledger_callbacks {
  // Appends one record, NUL-terminated compact JSON text, to the ledger of `context`.
  void (*write_record)(libledger_context* context, const char* record);
  // The ledger's own operations.
  void (*reserved[3])(libledger_context* context);
};
