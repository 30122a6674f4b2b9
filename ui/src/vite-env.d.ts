/// <reference types="vite/client" />

// Set by the build (vite.config.ts): the backend's default web API and whether this build may ask
// the local development server.
declare const QUENVAR_LAUNCHER_API: string;
declare const QUENVAR_DEV_API_SERVER: boolean;
