#pragma once

// The user's controller among the account controllers; it keeps no state of
// its own.
class UserController {};
