// Keeps the foundations library non-empty until its first real source lands.
namespace zentrel { int foundationsPlaceholder = 0; }
