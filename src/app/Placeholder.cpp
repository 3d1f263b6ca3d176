// Placeholder until the editor core lands.
